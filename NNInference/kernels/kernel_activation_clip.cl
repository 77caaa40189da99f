// kernel_activation_clip: not written yet.
