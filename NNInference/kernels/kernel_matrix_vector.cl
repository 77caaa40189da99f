// kernel_matrix_vector: not written yet.
