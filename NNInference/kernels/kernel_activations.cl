// kernel_activations: not written yet.
