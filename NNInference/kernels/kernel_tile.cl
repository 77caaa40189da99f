// Tiling: output pixel (x, y) repeats input pixel (x mod width, y mod height)
// and output channel i repeats input channel i mod the input's channels.
__kernel void KERNEL_NAME(__global const float* input, __global float* output, int inputChannels, int outputChannels,
                          int imageWidth)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const int d = x + y * get_global_size(0);
    const int source = x % SOURCE_IMAGE_WIDTH + (y % SOURCE_IMAGE_HEIGHT) * SOURCE_IMAGE_WIDTH;
    __global const float* in = input + source * inputChannels;
    __global float* out = output + d * outputChannels;
    for (int i = 0; i < outputChannels; i++)
        out[i] = in[i % inputChannels];
}
