// kernel_iir_blur_horizontal: not written yet.
