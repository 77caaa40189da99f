// Depth-wise convolution: each channel filtered with its own filter, taps
// outside the source image left out. The dilation rate does not apply. Input
// and output have outputChannels channels; inputChannels is not used.
__kernel void KERNEL_NAME(__global const float* input, __global float* output, __global const float* weights,
                          __global const float* biases, int inputChannels, int outputChannels, int imageWidth)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const int d = x + y * get_global_size(0);
    const int sx = x * STRIDES+(STRIDES/2);
    const int sy = y * STRIDES+(STRIDES/2);
    const int dxmin = max(-HALF_WIDTH_CEIL, -sx);
    const int dxmax = min(HALF_WIDTH_FLOOR, SOURCE_IMAGE_WIDTH - sx - 1);
    const int dymin = max(-HALF_HEIGHT_CEIL, -sy);
    const int dymax = min(HALF_HEIGHT_FLOOR, SOURCE_IMAGE_HEIGHT - sy - 1);
    const int channels = outputChannels;
    __global float* out = output + d * channels;
    // Tap (dx, dy) of channel c: in[tap(dx, dy) + c] and w[filterTap(dx, dy) + c].
    __global const float* in = input + (sx + sy * SOURCE_IMAGE_WIDTH) * channels;
    __global const float* w = weights + (HALF_WIDTH_CEIL + HALF_HEIGHT_CEIL * FILTER_WIDTH) * channels;
#define tap(dx, dy) (((dx) + (dy) * SOURCE_IMAGE_WIDTH) * channels)
#define filterTap(dx, dy) (((dx) + (dy) * FILTER_WIDTH) * channels)

    // Channels in blocks of sixteen and four, so the taps' channels are read
    // as contiguous vectors.
    int c = 0;
    for (; c + 16 <= channels; c += 16) {
        float16 sum = 0.0f;
        for (int dy = dymin; dy <= dymax; dy++) {
            for (int dx = dxmin; dx <= dxmax; dx++) {
                sum = multiplyAdd(globalLoad16(0, in + tap(dx, dy) + c), globalLoad16(0, w + filterTap(dx, dy) + c), sum);
            }
        }
        float result[16];
        vstore16(sum + globalLoad16(0, biases + c), 0, result);
        for (int i = 0; i < 16; i++)
            out[c + i] = ACTIVATION(result[i]);
    }
    for (; c + 4 <= channels; c += 4) {
        float4 sum = 0.0f;
        for (int dy = dymin; dy <= dymax; dy++) {
            for (int dx = dxmin; dx <= dxmax; dx++) {
                sum = multiplyAdd(globalLoad4(0, in + tap(dx, dy) + c), globalLoad4(0, w + filterTap(dx, dy) + c), sum);
            }
        }
        float result[4];
        vstore4(sum + globalLoad4(0, biases + c), 0, result);
        for (int i = 0; i < 4; i++)
            out[c + i] = ACTIVATION(result[i]);
    }
    for (; c < channels; c++) {
        float sum = 0.0f;
        for (int dy = dymin; dy <= dymax; dy++) {
            for (int dx = dxmin; dx <= dxmax; dx++) {
                sum = multiplyAdd(in[tap(dx, dy) + c], w[filterTap(dx, dy) + c], sum);
            }
        }
        out[c] = ACTIVATION(sum + biases[c]);
    }
}

#undef tap
#undef filterTap
