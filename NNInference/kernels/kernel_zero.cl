// An all-zero image of the layer's size. The input buffer is not read.
__kernel void KERNEL_NAME(__global const float* input, __global float* output, int inputChannels, int outputChannels,
                          int imageWidth)
{
    const int d = get_global_id(0) + get_global_id(1) * get_global_size(0);
    __global float* out = output + d * outputChannels;
    for (int i = 0; i < outputChannels; i++)
        out[i] = 0.0f;
}
