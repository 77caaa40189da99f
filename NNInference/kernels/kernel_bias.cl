// Adds the per-channel biases to every pixel: work item i handles the
// `channels` values of pixel i.
__kernel void KERNEL_NAME(__global const float* data, __global float* destination, __global const float* biases,
                          int channels)
{
    const int i = get_global_id(0) + get_global_id(1) * get_global_size(0);
    for (int k = 0; k < channels; k++)
        destination[i * channels + k] = data[i * channels + k] + biases[k];
}
