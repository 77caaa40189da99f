// kernel_copy: not written yet.
