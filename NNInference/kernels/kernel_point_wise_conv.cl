// kernel_point_wise_conv: not written yet.
