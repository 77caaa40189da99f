// kernel_dense: not written yet.
