// kernel_tile: not written yet.
