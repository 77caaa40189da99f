// kernel_yuv2rgb: not written yet.
