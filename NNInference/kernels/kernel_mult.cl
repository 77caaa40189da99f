// Element-wise product. A second input with fewer channels is repeated
// across the channels, so a one-channel mask scales every channel.
__kernel void KERNEL_NAME(__global const float* input1, __global const float* input2, __global float* output,
                          int inputChannels, int outputChannels, int imageWidth)
{
    const int d = get_global_id(0) + get_global_id(1) * get_global_size(0);
    __global const float* a = input1 + d * outputChannels;
    __global const float* b = input2 + d * INPUT_CHANNELS_2;
    __global float* out = output + d * outputChannels;
    for (int i = 0; i < outputChannels; i++)
        out[i] = a[i] * b[i % INPUT_CHANNELS_2];
}
