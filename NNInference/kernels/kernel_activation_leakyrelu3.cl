// kernel_activation_leakyrelu3: not written yet.
