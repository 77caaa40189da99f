// kernel_zero: not written yet.
