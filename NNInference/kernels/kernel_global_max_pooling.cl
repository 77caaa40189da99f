// Global max pooling: work item g takes the largest value of channel g over
// the whole source image; the global size is the input's channel count.
__kernel void KERNEL_NAME(__global const float* input, __global float* output, int inputChannels, int outputChannels,
                          int imageWidth, int imageHeight)
{
    const int g = get_global_id(0);
    const int channels = get_global_size(0);
    float largest = input[g];
    for (int p = 1; p < SOURCE_IMAGE_WIDTH * SOURCE_IMAGE_HEIGHT; p++)
        largest = fmax(largest, input[p * channels + g]);
    output[g] = largest;
}
