// Saturation of channels 0 to 2: each moves away from (or toward) the pixel's
// grey, the mean of the three, by the factor `saturation` (0 gives grey, 1
// leaves the pixel as it is). Other channels are copied, so an output that
// does not share its input's buffer holds them too. An image with fewer than
// three channels has no colour and is copied.
__kernel void KERNEL_NAME(__global const float* input, __global float* output, int inputChannels, int outputChannels,
                          int imageWidth, float saturation)
{
    const int d = get_global_id(0) + get_global_id(1) * get_global_size(0);
    __global const float* in = input + d * outputChannels;
    __global float* out = output + d * outputChannels;
    int c = 0;
    if (outputChannels >= 3) {
        const float grey = (in[0] + in[1] + in[2]) * (1.0f / 3.0f);
        for (; c < 3; c++)
            out[c] = (in[c] - grey) * saturation + grey;
    }
    for (; c < outputChannels; c++)
        out[c] = in[c];
}
