// kernel_activation_elu: not written yet.
