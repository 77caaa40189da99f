// Separable convolution: a depth-wise pass over each input channel (taps
// outside the source image left out, no dilation) into private sums, then a
// point-wise convolution of those sums. The private sums are sized by the
// layer's channel count, so any count fits.

#ifdef INPUTS_4
#define CONV_IC (INPUT_CHANNELS_T * 4)
#else
#define CONV_IC INPUT_CHANNELS_T
#endif

#if CONV_IC % 16 == 0
#define CONV_WIDTH 16
#define conv_vector float16
#define conv_load(i, p) globalLoad16(i, p)
#define conv_sum(v) horizontalSum16(v)
#define conv_sum_block(acc) sumChannels16(acc)
#elif CONV_IC % 8 == 0
#define CONV_WIDTH 8
#define conv_vector float8
#define conv_load(i, p) globalLoad8(i, p)
#define conv_sum(v) horizontalSum8(v)
#define conv_sum_block(acc) sumChannels8(acc)
#elif CONV_IC % 4 == 0
#define CONV_WIDTH 4
#define conv_vector float4
#define conv_load(i, p) globalLoad4(i, p)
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

__kernel void KERNEL_NAME(__global const float* input, __global float* output, __global const float* depthwiseWeights,
                          __global const float* pointwiseWeights, __global const float* biases, int inputChannels,
                          int outputChannels, int imageWidth)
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
    __global float* out = output + d * outputChannels;

    conv_vector value[CONV_CHUNKS];
    for (int i = 0; i < CONV_CHUNKS; i++)
        value[i] = 0.0f;
    for (int dy = dymin; dy <= dymax; dy++) {
        for (int dx = dxmin; dx <= dxmax; dx++) {
            __global const float* in = input + ((sx + dx) + (sy + dy) * SOURCE_IMAGE_WIDTH) * CONV_IC;
            __global const float* w = depthwiseWeights + ((dx + HALF_WIDTH_CEIL) + (dy + HALF_HEIGHT_CEIL) * FILTER_WIDTH) * CONV_IC;
            for (int i = 0; i < CONV_CHUNKS; i++)
                value[i] = multiplyAdd(conv_load(i, in), conv_load(i, w), value[i]);
        }
    }

    int oc = 0;
    for (; oc + 16 <= outputChannels; oc += 16) {
        conv_vector acc[16];
#pragma unroll
        for (int o = 0; o < 16; o++)
            acc[o] = 0.0f;
        __global const float* w = pointwiseWeights + oc * CONV_IC;
        for (int i = 0; i < CONV_CHUNKS; i++) {
#pragma unroll
            for (int o = 0; o < 16; o++)
                acc[o] = multiplyAdd(value[i], conv_load(i, w + o * CONV_IC), acc[o]);
        }
        float result[16];
        vstore16(conv_sum_block(acc) + globalLoad16(0, biases + oc), 0, result);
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
        __global const float* w = pointwiseWeights + oc * CONV_IC;
        for (int i = 0; i < CONV_CHUNKS; i++) {
#pragma unroll
            for (int o = 0; o < 4; o++)
                acc[o] = multiplyAdd(value[i], conv_load(i, w + o * CONV_IC), acc[o]);
        }
#pragma unroll
        for (int o = 0; o < 4; o++)
            out[oc + o] = ACTIVATION(conv_sum(acc[o]) + biases[oc + o]);
    }
    for (; oc < outputChannels; oc++) {
        conv_vector acc = 0.0f;
        __global const float* w = pointwiseWeights + oc * CONV_IC;
        for (int i = 0; i < CONV_CHUNKS; i++)
            acc = multiplyAdd(value[i], conv_load(i, w), acc);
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
