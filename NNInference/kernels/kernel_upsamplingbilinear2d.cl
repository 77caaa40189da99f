// kernel_upsamplingbilinear2d: not written yet.
