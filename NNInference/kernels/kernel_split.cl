// Channel split: output channel i is input channel startChannel + i of the
// same pixel. A range that reaches past the input's channels reads 0 there
// instead of the next pixel (or, at the last pixel, past the buffer).
__kernel void KERNEL_NAME(__global const float* input, __global float* output, int inputChannels, int outputChannels,
                          int imageWidth, int startChannel)
{
    const int d = get_global_id(0) + get_global_id(1) * get_global_size(0);
    __global const float* in = input + d * inputChannels;
    __global float* out = output + d * outputChannels;
    for (int i = 0; i < outputChannels; i++) {
        const int c = startChannel + i;
        out[i] = c >= 0 && c < inputChannels ? in[c] : 0.0f;
    }
}
