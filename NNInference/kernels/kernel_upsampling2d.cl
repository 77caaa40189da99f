// kernel_upsampling2d: not written yet.
