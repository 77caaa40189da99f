// 3 x 3 average pooling with stride 1; border pixels repeat.
__kernel void KERNEL_NAME(__global const float* input, __global float* output, int inputChannels, int outputChannels,
                          int imageWidth)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const int d = x + y * get_global_size(0);
    const int xs[3] = {max(x - 1, 0), x, min(x + 1, SOURCE_IMAGE_WIDTH - 1)};
    const int ys[3] = {max(y - 1, 0), y, min(y + 1, SOURCE_IMAGE_HEIGHT - 1)};
    __global float* out = output + d * outputChannels;
    for (int c = 0; c < outputChannels; c++) {
        float sum = 0.0f;
        for (int j = 0; j < 3; j++)
            for (int i = 0; i < 3; i++)
                sum += input[(xs[i] + ys[j] * imageWidth) * outputChannels + c];
        out[c] = sum * 0.11111111f;
    }
}
