// Group normalisation, column sums: work item x (the global size is the
// image width) sums each channel down its column, the values themselves
// (SUM) or their squares (SQUARE), into partialSums[x * channels + channel].
__kernel void KERNEL_NAME(__global const float* data, __global float* partialSums, int imageHeight)
{
    const int x = get_global_id(0);
    const int pitch = get_global_size(0) * INPUT_CHANNELS_1;
    float sums[INPUT_CHANNELS_1];
    for (int ch = 0; ch < INPUT_CHANNELS_1; ch++)
        sums[ch] = 0.0f;
    for (int y = 0; y < imageHeight; y++) {
        __global const float* p = data + y * pitch + x * INPUT_CHANNELS_1;
        for (int ch = 0; ch < INPUT_CHANNELS_1; ch++) {
#ifdef SQUARE
            sums[ch] += p[ch] * p[ch];
#else
            sums[ch] += p[ch];
#endif
        }
    }
    for (int ch = 0; ch < INPUT_CHANNELS_1; ch++)
        partialSums[x * INPUT_CHANNELS_1 + ch] = sums[ch];
}
