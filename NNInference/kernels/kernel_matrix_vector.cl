// Group normalisation, per-channel operand: every pixel's channels combined
// with the channel's entry of `vector`: added (PLUS), subtracted (MINUS) or
// multiplied (MULTIPLY). The last argument is not used.
__kernel void KERNEL_NAME(__global const float* data, __global float* output, __global const float* vector,
                          int imageWidth)
{
    const int d = get_global_id(0) + get_global_id(1) * get_global_size(0);
    __global const float* in = data + d * INPUT_CHANNELS_1;
    __global float* out = output + d * INPUT_CHANNELS_1;
    for (int ch = 0; ch < INPUT_CHANNELS_1; ch++) {
#if defined(PLUS)
        out[ch] = in[ch] + vector[ch];
#elif defined(MINUS)
        out[ch] = in[ch] - vector[ch];
#else
        out[ch] = in[ch] * vector[ch];
#endif
    }
}
