// kernel_mix2: not written yet.
