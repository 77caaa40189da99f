// kernel_global_average_pooling2d: not written yet.
