// Global average pooling: work item g averages channel g over the whole
// source image. The launch covers exactly the channels, so the global size
// is the input's channel count. imageWidth and imageHeight (1 x 1) are not
// used.
__kernel void KERNEL_NAME(__global const float* input, __global float* output, int inputChannels, int outputChannels,
                          int imageWidth, int imageHeight)
{
    const int g = get_global_id(0);
    const int channels = get_global_size(0);
    float sum = 0.0f;
    for (int p = 0; p < SOURCE_IMAGE_WIDTH * SOURCE_IMAGE_HEIGHT; p++)
        sum += input[p * channels + g];
    output[g] = sum / SOURCE_IMAGE_HEIGHT / SOURCE_IMAGE_WIDTH;
}
