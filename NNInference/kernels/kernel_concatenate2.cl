// Channel concatenation of two images: per pixel the channels of input 1,
// then those of input 2.
__kernel void KERNEL_NAME(__global const float* input1, __global const float* input2, __global float* output,
                          int inputChannels, int outputChannels, int imageWidth)
{
    const int d = get_global_id(0) + get_global_id(1) * get_global_size(0);
    __global const float* a = input1 + d * INPUT_CHANNELS_1;
    __global const float* b = input2 + d * INPUT_CHANNELS_2;
    __global float* out = output + d * outputChannels;
    for (int c = 0; c < INPUT_CHANNELS_1; c++)
        out[c] = a[c];
    out += INPUT_CHANNELS_1;
    for (int c = 0; c < INPUT_CHANNELS_2; c++)
        out[c] = b[c];
}
