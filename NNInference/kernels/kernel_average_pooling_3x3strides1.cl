// kernel_average_pooling_3x3strides1: not written yet.
