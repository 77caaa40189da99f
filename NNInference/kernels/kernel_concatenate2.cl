// kernel_concatenate2: not written yet.
