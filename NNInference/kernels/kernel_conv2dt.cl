// kernel_conv2dt: not written yet.
