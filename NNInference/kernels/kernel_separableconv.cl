// kernel_separableconv: not written yet.
