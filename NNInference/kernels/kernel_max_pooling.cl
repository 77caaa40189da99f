// kernel_max_pooling: not written yet.
