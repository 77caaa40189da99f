// kernel_global_max_pooling: not written yet.
