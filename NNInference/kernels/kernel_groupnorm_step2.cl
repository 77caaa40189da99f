// kernel_groupnorm_step2: not written yet.
