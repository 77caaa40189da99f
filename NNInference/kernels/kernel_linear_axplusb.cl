// kernel_linear_axplusb: not written yet.
