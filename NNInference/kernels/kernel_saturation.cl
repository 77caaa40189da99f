// kernel_saturation: not written yet.
