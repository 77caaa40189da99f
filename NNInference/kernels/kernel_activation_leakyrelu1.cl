// kernel_activation_leakyrelu1: not written yet.
