// kernel_average_pooling: not written yet.
