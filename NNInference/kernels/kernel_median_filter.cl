// kernel_median_filter: not written yet.
