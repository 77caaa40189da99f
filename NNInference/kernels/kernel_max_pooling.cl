// 2 x 2 max pooling with stride 2, addressed like kernel_average_pooling.
__kernel void KERNEL_NAME(__global const float* input, __global float* output, int inputChannels, int outputChannels,
                          int imageWidth)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const int d = x + y * get_global_size(0);
    const int pitch = 2 * imageWidth * outputChannels;
    __global const float* top = input + (2 * x + 2 * y * 2 * imageWidth) * outputChannels;
    __global const float* bottom = top + pitch;
    __global float* out = output + d * outputChannels;
    for (int c = 0; c < outputChannels; c++)
        out[c] = fmax(fmax(top[c], top[outputChannels + c]), fmax(bottom[c], bottom[outputChannels + c]));
}
