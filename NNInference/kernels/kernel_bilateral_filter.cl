// kernel_bilateral_filter: not written yet.
