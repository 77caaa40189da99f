// kernel_groupnorm: not written yet.
