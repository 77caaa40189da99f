// kernel_concatenate3: not written yet.
