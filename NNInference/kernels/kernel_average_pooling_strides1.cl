// kernel_average_pooling_strides1: not written yet.
