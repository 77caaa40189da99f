// kernel_depth_wise_conv: not written yet.
