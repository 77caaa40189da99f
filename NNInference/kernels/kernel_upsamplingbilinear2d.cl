// 2x bilinear up-sampling with the output pixel centres a quarter of an
// input pixel from the input centres: weights 9/16 for the nearest input
// pixel, 3/16 for each of its two neighbours toward the output pixel and
// 1/16 for the diagonal one; neighbours outside the input repeat the edge.
__kernel void KERNEL_NAME(__global const float* input, __global float* output, int inputChannels, int outputChannels,
                          int imageWidth)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const int d = x + y * get_global_size(0);
    const int inputWidth = imageWidth / 2;
    const int inputHeight = get_global_size(1) / 2;
    // (x - 1) / 2 + x % 2 is the neighbour toward x: x / 2 - 1 for even x
    // (0 for x = 0, where C division truncates), x / 2 + 1 for odd x.
    const int x1 = clamp(x / 2, 0, inputWidth - 1);
    const int x2 = clamp((x - 1) / 2 + x % 2, 0, inputWidth - 1);
    const int y1 = clamp(y / 2, 0, inputHeight - 1);
    const int y2 = clamp((y - 1) / 2 + y % 2, 0, inputHeight - 1);
    __global const float* p11 = input + (x1 + y1 * inputWidth) * outputChannels;
    __global const float* p12 = input + (x1 + y2 * inputWidth) * outputChannels;
    __global const float* p21 = input + (x2 + y1 * inputWidth) * outputChannels;
    __global const float* p22 = input + (x2 + y2 * inputWidth) * outputChannels;
    __global float* out = output + d * outputChannels;
    for (int c = 0; c < outputChannels; c++)
        out[c] = (9.0f * p11[c] + 3.0f * p12[c] + 3.0f * p21[c] + p22[c]) * 0.0625f;
}
