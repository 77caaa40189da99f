// a * x + b for the layer's channels; the inputChannels argument is the
// pixel stride.
__kernel void KERNEL_NAME(__global const float* input, __global float* output, int inputChannels, int outputChannels,
                          int imageWidth, float a, float b)
{
    const int first = (get_global_id(0) + get_global_id(1) * get_global_size(0)) * inputChannels;
    for (int i = first; i < first + INPUT_CHANNELS_1; i++)
        output[i] = a * input[i] + b;
}
