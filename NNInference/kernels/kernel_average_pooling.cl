// 2 x 2 average pooling with stride 2. The input is addressed with a row
// pitch of twice the output width: it is taken to be exactly twice the
// output's size (an odd input width drops its last column from the pitch).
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
        out[c] = 0.25f * (top[c] + top[outputChannels + c] + bottom[c] + bottom[outputChannels + c]);
}
