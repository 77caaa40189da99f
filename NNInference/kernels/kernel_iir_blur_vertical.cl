// kernel_iir_blur_vertical: not written yet.
