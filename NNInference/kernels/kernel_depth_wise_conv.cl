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

    // Channels in blocks of sixteen and four, so the taps' channels are read
    // as contiguous vectors.
    int c = 0;
    for (; c + 16 <= channels; c += 16) {
        float16 sum = 0.0f;
        for (int dy = dymin; dy <= dymax; dy++) {
            for (int dx = dxmin; dx <= dxmax; dx++) {
                const float16 v = globalLoad16(0, input + ((sx + dx) + (sy + dy) * SOURCE_IMAGE_WIDTH) * channels + c);
                const float16 w = globalLoad16(0, weights + ((dx + HALF_WIDTH_CEIL) + (dy + HALF_HEIGHT_CEIL) * FILTER_WIDTH) * channels + c);
                sum = multiplyAdd(v, w, sum);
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
                const float4 v = globalLoad4(0, input + ((sx + dx) + (sy + dy) * SOURCE_IMAGE_WIDTH) * channels + c);
                const float4 w = globalLoad4(0, weights + ((dx + HALF_WIDTH_CEIL) + (dy + HALF_HEIGHT_CEIL) * FILTER_WIDTH) * channels + c);
                sum = multiplyAdd(v, w, sum);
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
                const float v = input[((sx + dx) + (sy + dy) * SOURCE_IMAGE_WIDTH) * channels + c];
                const float w = weights[((dx + HALF_WIDTH_CEIL) + (dy + HALF_HEIGHT_CEIL) * FILTER_WIDTH) * channels + c];
                sum = multiplyAdd(v, w, sum);
            }
        }
        out[c] = ACTIVATION(sum + biases[c]);
    }
}
