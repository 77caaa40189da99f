// Edge-limited recursive blur along columns, one work item per column (the
// global size is the image width): the row blur of kernel_iir_blur_horizontal
// turned on its side. Safe in place.
__kernel void KERNEL_NAME(__global const float* input, __global float* output, int inputChannels, int outputChannels,
                          int imageHeight, float k, float threshold)
{
    const int x = get_global_id(0);
    const int pitch = get_global_size(0) * INPUT_CHANNELS_1;
    __global const float* in = input + x * INPUT_CHANNELS_1;
    __global float* out = output + x * INPUT_CHANNELS_1;
    const float keep = 1.0f - k;
    float state[INPUT_CHANNELS_1];
    for (int ch = 0; ch < INPUT_CHANNELS_1; ch++)
        state[ch] = in[ch];

    for (int y = 0; y < imageHeight; y++) {
        for (int ch = 0; ch < INPUT_CHANNELS_1; ch++) {
            const float v = in[y * pitch + ch];
            const float b = edgeLimitedStep(v, state[ch], k, keep, threshold);
            state[ch] = b;
            out[y * pitch + ch] = b;
        }
    }
    for (int y = imageHeight - 1; y >= 0; y--) {
        for (int ch = 0; ch < INPUT_CHANNELS_1; ch++) {
            const float v = out[y * pitch + ch];
            const float b = edgeLimitedStep(v, state[ch], k, keep, threshold);
            state[ch] = b;
            out[y * pitch + ch] = b;
        }
    }
}
