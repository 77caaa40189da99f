// Clamp to 0 ... 1 (the clip layer's own bounds are not used).
__kernel void KERNEL_NAME(__global const float* input, __global float* output, int inputChannels, int outputChannels,
                          int imageWidth)
{
    const int first = (get_global_id(0) + get_global_id(1) * get_global_size(0)) * outputChannels;
    for (int i = first; i < first + outputChannels; i++) {
        const float v = input[i];
        output[i] = v >= 1.0f ? 1.0f : (v >= 0.0f ? v : 0.0f);
    }
}
