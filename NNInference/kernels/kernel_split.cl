// kernel_split: not written yet.
