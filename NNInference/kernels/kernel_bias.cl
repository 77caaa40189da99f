// kernel_bias: not written yet.
