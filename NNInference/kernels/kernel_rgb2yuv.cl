// kernel_rgb2yuv: not written yet.
