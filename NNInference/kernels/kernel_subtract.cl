// Element-wise difference of two images of the same size.
__kernel void KERNEL_NAME(__global const float* input1, __global const float* input2, __global float* output,
                          int inputChannels, int outputChannels, int imageWidth)
{
    const int first = (get_global_id(0) + get_global_id(1) * get_global_size(0)) * outputChannels;
    for (int i = first; i < first + outputChannels; i++)
        output[i] = input1[i] - input2[i];
}
