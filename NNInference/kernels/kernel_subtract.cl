// kernel_subtract: not written yet.
