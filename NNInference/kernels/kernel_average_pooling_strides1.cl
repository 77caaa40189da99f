// 2 x 2 average pooling with stride 1: the pixel, its right and lower
// neighbours and the diagonal one, the last column and row repeated.
__kernel void KERNEL_NAME(__global const float* input, __global float* output, int inputChannels, int outputChannels,
                          int imageWidth)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const int d = x + y * get_global_size(0);
    const int x1 = min(x + 1, SOURCE_IMAGE_WIDTH - 1);
    const int y1 = min(y + 1, SOURCE_IMAGE_HEIGHT - 1);
    __global const float* p00 = input + (x + y * imageWidth) * outputChannels;
    __global const float* p10 = input + (x1 + y * imageWidth) * outputChannels;
    __global const float* p01 = input + (x + y1 * imageWidth) * outputChannels;
    __global const float* p11 = input + (x1 + y1 * imageWidth) * outputChannels;
    __global float* out = output + d * outputChannels;
    for (int c = 0; c < outputChannels; c++)
        out[c] = 0.25f * (p00[c] + p10[c] + p01[c] + p11[c]);
}
