// kernel_mult: not written yet.
