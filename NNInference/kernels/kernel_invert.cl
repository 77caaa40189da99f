// kernel_invert: not written yet.
