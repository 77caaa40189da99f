// kernel_activation_relu: not written yet.
