// kernel_activation_sigmoid: not written yet.
