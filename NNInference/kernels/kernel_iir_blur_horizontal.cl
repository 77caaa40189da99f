// Edge-limited recursive blur along rows, one work item per row: a forward
// pass over the input, then a backward pass over the forward result. k is the
// weight of the pixel itself (1 leaves the image unchanged); the result never
// moves more than `threshold` from the value it smooths, which keeps edges.
// Safe in place: each value is read before it is written.
__kernel void KERNEL_NAME(__global const float* input, __global float* output, int inputChannels, int outputChannels,
                          int imageWidth, float k, float threshold)
{
    const int y = get_global_id(0);
    __global const float* in = input + y * imageWidth * INPUT_CHANNELS_1;
    __global float* out = output + y * imageWidth * INPUT_CHANNELS_1;
    const float keep = 1.0f - k;
    float state[INPUT_CHANNELS_1];
    for (int ch = 0; ch < INPUT_CHANNELS_1; ch++)
        state[ch] = in[ch];

    for (int x = 0; x < imageWidth; x++) {
        for (int ch = 0; ch < INPUT_CHANNELS_1; ch++) {
            const float v = in[x * INPUT_CHANNELS_1 + ch];
            const float b = edgeLimitedStep(v, state[ch], k, keep, threshold);
            state[ch] = b;
            out[x * INPUT_CHANNELS_1 + ch] = b;
        }
    }
    for (int x = imageWidth - 1; x >= 0; x--) {
        for (int ch = 0; ch < INPUT_CHANNELS_1; ch++) {
            const float v = out[x * INPUT_CHANNELS_1 + ch];
            const float b = edgeLimitedStep(v, state[ch], k, keep, threshold);
            state[ch] = b;
            out[x * INPUT_CHANNELS_1 + ch] = b;
        }
    }
}
