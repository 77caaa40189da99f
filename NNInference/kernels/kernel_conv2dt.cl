// Convolution with a filter larger than 1 x 1, one work item per output
// pixel computing all its output channels. Taps outside the source image are
// left out (zero padding); the tap ranges are cut once per pixel.
//
// Speed on CPU devices: a pixel's channels sit side by side, so a tap's input
// channels and a weight row's input channels are both contiguous. Each work
// item keeps sixteen output channels' partial sums as vectors over the input
// channels (widest vector that divides the channel count), loads each tap's
// input once per block of sixteen output channels and reduces the sixteen
// accumulators together at the end.

#ifdef INPUTS_4
#define CONV_IC (INPUT_CHANNELS_T * 4)
#else
#define CONV_IC INPUT_CHANNELS_T
#endif

#if CONV_IC % 16 == 0
#define CONV_WIDTH 16
#define conv_vector float16
#define conv_load(i, p) vload16(i, p)
#define conv_sum(v) horizontalSum16(v)
#define conv_sum_block(acc) sumChannels16(acc)
#elif CONV_IC % 8 == 0
#define CONV_WIDTH 8
#define conv_vector float8
#define conv_load(i, p) vload8(i, p)
#define conv_sum(v) horizontalSum8(v)
#define conv_sum_block(acc) sumChannels8(acc)
#elif CONV_IC % 4 == 0
#define CONV_WIDTH 4
#define conv_vector float4
#define conv_load(i, p) vload4(i, p)
#define conv_sum(v) horizontalSum4(v)
#define conv_sum_block(acc) sumChannels4(acc)
#else
#define CONV_WIDTH 1
#define conv_vector float
#define conv_load(i, p) ((p)[i])
#define conv_sum(v) (v)
#define conv_sum_block(acc) sumChannels1(acc)
#endif
#define CONV_CHUNKS (CONV_IC / CONV_WIDTH)
#define CONV_FILTER_SIZE (FILTER_WIDTH * FILTER_HEIGHT * CONV_IC)

__kernel void KERNEL_NAME(__global const float* input, __global float* output, __global const float* weights,
                          __global const float* biases, int inputChannels, int outputChannels, int imageWidth)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const int d = x + y * get_global_size(0);
    const int sx = x * STRIDES+(STRIDES/2);
    const int sy = y * STRIDES+(STRIDES/2);

    int dxmin = -HALF_WIDTH_CEIL, dxmax = HALF_WIDTH_FLOOR;
    int dymin = -HALF_HEIGHT_CEIL, dymax = HALF_HEIGHT_FLOOR;
    if (sx + dxmin * DILATION_RATE < 0)
        dxmin = -sx / DILATION_RATE;
    if (sy + dymin * DILATION_RATE < 0)
        dymin = -sy / DILATION_RATE;
    if (sx + dxmax * DILATION_RATE >= SOURCE_IMAGE_WIDTH)
        dxmax = (SOURCE_IMAGE_WIDTH - sx - 1) / DILATION_RATE;
    if (sy + dymax * DILATION_RATE >= SOURCE_IMAGE_HEIGHT)
        dymax = (SOURCE_IMAGE_HEIGHT - sy - 1) / DILATION_RATE;

    __global const float* centre = input + (sx + sy * SOURCE_IMAGE_WIDTH) * CONV_IC;
    __global float* out = output + d * outputChannels;

    int oc = 0;
    for (; oc + 16 <= outputChannels; oc += 16) {
        conv_vector acc[16];
#pragma unroll
        for (int o = 0; o < 16; o++)
            acc[o] = 0.0f;
        __global const float* filter = weights + oc * CONV_FILTER_SIZE;
        for (int dy = dymin; dy <= dymax; dy++) {
            for (int dx = dxmin; dx <= dxmax; dx++) {
                __global const float* in = centre + (dx + dy * SOURCE_IMAGE_WIDTH) * DILATION_RATE * CONV_IC;
                __global const float* w = filter + ((dy + HALF_HEIGHT_CEIL) * FILTER_WIDTH + dx + HALF_WIDTH_CEIL) * CONV_IC;
                for (int i = 0; i < CONV_CHUNKS; i++) {
                    const conv_vector v = conv_load(i, in);
#pragma unroll
                    for (int o = 0; o < 16; o++)
                        acc[o] = multiplyAdd(v, conv_load(i, w + o * CONV_FILTER_SIZE), acc[o]);
                }
            }
        }
        float result[16];
        vstore16(conv_sum_block(acc) + vload16(0, biases + oc), 0, result);
#pragma unroll
        for (int o = 0; o < 16; o++)
            out[oc + o] = ACTIVATION(result[o]);
    }
    // Fewer than sixteen channels left: blocks of four, then one by one.
    for (; oc + 4 <= outputChannels; oc += 4) {
        conv_vector acc[4];
#pragma unroll
        for (int o = 0; o < 4; o++)
            acc[o] = 0.0f;
        __global const float* filter = weights + oc * CONV_FILTER_SIZE;
        for (int dy = dymin; dy <= dymax; dy++) {
            for (int dx = dxmin; dx <= dxmax; dx++) {
                __global const float* in = centre + (dx + dy * SOURCE_IMAGE_WIDTH) * DILATION_RATE * CONV_IC;
                __global const float* w = filter + ((dy + HALF_HEIGHT_CEIL) * FILTER_WIDTH + dx + HALF_WIDTH_CEIL) * CONV_IC;
                for (int i = 0; i < CONV_CHUNKS; i++) {
                    const conv_vector v = conv_load(i, in);
#pragma unroll
                    for (int o = 0; o < 4; o++)
                        acc[o] = multiplyAdd(v, conv_load(i, w + o * CONV_FILTER_SIZE), acc[o]);
                }
            }
        }
#pragma unroll
        for (int o = 0; o < 4; o++)
            out[oc + o] = ACTIVATION(conv_sum(acc[o]) + biases[oc + o]);
    }
    for (; oc < outputChannels; oc++) {
        conv_vector acc = 0.0f;
        __global const float* filter = weights + oc * CONV_FILTER_SIZE;
        for (int dy = dymin; dy <= dymax; dy++) {
            for (int dx = dxmin; dx <= dxmax; dx++) {
                __global const float* in = centre + (dx + dy * SOURCE_IMAGE_WIDTH) * DILATION_RATE * CONV_IC;
                __global const float* w = filter + ((dy + HALF_HEIGHT_CEIL) * FILTER_WIDTH + dx + HALF_WIDTH_CEIL) * CONV_IC;
                for (int i = 0; i < CONV_CHUNKS; i++)
                    acc = multiplyAdd(conv_load(i, in), conv_load(i, w), acc);
            }
        }
        out[oc] = ACTIVATION(conv_sum(acc) + biases[oc]);
    }
}

#undef CONV_IC
#undef CONV_WIDTH
#undef conv_vector
#undef conv_load
#undef conv_sum
#undef conv_sum_block
#undef CONV_CHUNKS
#undef CONV_FILTER_SIZE
