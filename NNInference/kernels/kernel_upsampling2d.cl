// 2x nearest up-sampling: output pixel (x, y) repeats input pixel
// (x / 2, y / 2) of an input half the output's width.
__kernel void KERNEL_NAME(__global const float* input, __global float* output, int inputChannels, int outputChannels,
                          int imageWidth)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const int d = x + y * get_global_size(0);
    __global const float* in = input + (x / 2 + (y / 2) * (imageWidth / 2)) * outputChannels;
    __global float* out = output + d * outputChannels;
    for (int c = 0; c < outputChannels; c++)
        out[c] = in[c];
}
