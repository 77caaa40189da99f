// kernel_add: not written yet.
