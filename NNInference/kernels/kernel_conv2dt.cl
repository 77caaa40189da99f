// Convolution with a filter larger than 1 x 1, one work item per output
// pixel computing all its output channels. Taps outside the source image are
// left out (zero padding); the tap ranges are cut once per pixel.
//
// Speed on CPU devices comes from two layouts of the work:
// - Input channels in multiples of 4 (vector mode): a tap's input channels
//   and a weight row's are both contiguous. Each work item keeps sixteen
//   output channels' partial sums as vectors over the input channels (the
//   widest vector that divides the channel count), loads each tap's input
//   once per block of sixteen output channels and reduces the sixteen
//   accumulators together at the end, in step with the other work items
//   of its group so that a block's weights stay in cache.
// - Other channel counts (the image's three, say) make dot products too short
//   for vectors. The work-group then copies the weights, transposed to put
//   the output channels side by side, into local memory, and each work item
//   multiplies every input value with a vector of sixteen output channels'
//   weights. The copy is small for such layers; larger ones (more than 16 KB
//   of weights, half the least local memory a device may have) use the first
//   layout.

#ifdef INPUTS_4
#define CONV_IC (INPUT_CHANNELS_T * 4)
#else
#define CONV_IC INPUT_CHANNELS_T
#endif

#define CONV_FILTER_SIZE (FILTER_WIDTH * FILTER_HEIGHT * CONV_IC)

#if !defined(INPUTS_4) && OUTPUT_CHANNELS > 0 && CONV_FILTER_SIZE * OUTPUT_CHANNELS <= 4096
#define CONV_TRANSPOSED 1
#elif CONV_IC % 16 == 0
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

__kernel void KERNEL_NAME(__global const float* input, __global float* output, __global const float* weights,
                          __global const float* biases, int inputChannels, int outputChannels, int imageWidth)
{
#ifdef CONV_TRANSPOSED
    // transposed[k * outputs + o] = weights[o * CONV_FILTER_SIZE + k]; the
    // output channel count is the layer's, the outputChannels argument.
    __local float transposed[CONV_FILTER_SIZE * OUTPUT_CHANNELS];
    const int first = get_local_id(0) + get_local_id(1) * get_local_size(0);
    const int step = get_local_size(0) * get_local_size(1);
    for (int i = first; i < CONV_FILTER_SIZE * OUTPUT_CHANNELS; i += step)
        transposed[(i % CONV_FILTER_SIZE) * OUTPUT_CHANNELS + i / CONV_FILTER_SIZE] = weights[i];
    barrier(CLK_LOCAL_MEM_FENCE);
#endif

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

#ifdef CONV_TRANSPOSED
    int oc = 0;
    for (; oc + 16 <= OUTPUT_CHANNELS; oc += 16) {
        float16 acc = globalLoad16(0, biases + oc);
        for (int dy = dymin; dy <= dymax; dy++) {
            for (int dx = dxmin; dx <= dxmax; dx++) {
                __global const float* in = centre + (dx + dy * SOURCE_IMAGE_WIDTH) * DILATION_RATE * CONV_IC;
                __local const float* w =
                    transposed + ((dy + HALF_HEIGHT_CEIL) * FILTER_WIDTH + dx + HALF_WIDTH_CEIL) * CONV_IC * OUTPUT_CHANNELS + oc;
                for (int i = 0; i < CONV_IC; i++)
                    acc = multiplyAdd((float16)(in[i]), localLoad16(0, w + i * OUTPUT_CHANNELS), acc);
            }
        }
        float result[16];
        vstore16(acc, 0, result);
#pragma unroll
        for (int o = 0; o < 16; o++)
            out[oc + o] = ACTIVATION(result[o]);
    }
    for (; oc + 4 <= OUTPUT_CHANNELS; oc += 4) {
        float4 acc = globalLoad4(0, biases + oc);
        for (int dy = dymin; dy <= dymax; dy++) {
            for (int dx = dxmin; dx <= dxmax; dx++) {
                __global const float* in = centre + (dx + dy * SOURCE_IMAGE_WIDTH) * DILATION_RATE * CONV_IC;
                __local const float* w =
                    transposed + ((dy + HALF_HEIGHT_CEIL) * FILTER_WIDTH + dx + HALF_WIDTH_CEIL) * CONV_IC * OUTPUT_CHANNELS + oc;
                for (int i = 0; i < CONV_IC; i++)
                    acc = multiplyAdd((float4)(in[i]), localLoad4(0, w + i * OUTPUT_CHANNELS), acc);
            }
        }
        float result[4];
        vstore4(acc, 0, result);
        for (int o = 0; o < 4; o++)
            out[oc + o] = ACTIVATION(result[o]);
    }
    for (; oc < OUTPUT_CHANNELS; oc++) {
        float acc = biases[oc];
        for (int dy = dymin; dy <= dymax; dy++) {
            for (int dx = dxmin; dx <= dxmax; dx++) {
                __global const float* in = centre + (dx + dy * SOURCE_IMAGE_WIDTH) * DILATION_RATE * CONV_IC;
                __local const float* w =
                    transposed + ((dy + HALF_HEIGHT_CEIL) * FILTER_WIDTH + dx + HALF_WIDTH_CEIL) * CONV_IC * OUTPUT_CHANNELS + oc;
                for (int i = 0; i < CONV_IC; i++)
                    acc = multiplyAdd(in[i], w[i * OUTPUT_CHANNELS], acc);
            }
        }
        out[oc] = ACTIVATION(acc);
    }
#else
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
        vstore16(conv_sum_block(acc) + globalLoad16(0, biases + oc), 0, result);
#pragma unroll
        for (int o = 0; o < 16; o++)
            out[oc + o] = ACTIVATION(result[o]);
        // Every work item of the group finishes this block before any starts
        // the next. Devices that run a group's work items one after another
        // on a core (CPU) then reuse the block's weights from the first
        // level cache instead of streaming all weights once per pixel.
        barrier(CLK_LOCAL_MEM_FENCE);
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
#endif
}

#undef CONV_IC
#undef CONV_TRANSPOSED
#undef CONV_WIDTH
#undef conv_vector
#undef conv_load
#undef conv_sum
#undef conv_sum_block
#undef CONV_CHUNKS
#undef CONV_FILTER_SIZE
