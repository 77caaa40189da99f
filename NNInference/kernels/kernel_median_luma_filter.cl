// kernel_median_luma_filter: not written yet.
