// RGB to YUV (U and V centred on 0.5) of channels 0 to 2, one work item per
// pixel; runs in place. Other channels are left as they are. An image with
// fewer than three channels has no colour to convert and is copied.
// The pixel stride is the whole channel count, also where it is a multiple of
// 4: a quarter of it would convert overlapping triples of a four-channel image
// and leave it garbled after the round trip.
__kernel void KERNEL_NAME(__global const float* input, __global float* output)
{
    const int d = get_global_id(0) + get_global_id(1) * get_global_size(0);
    __global const float* in = input + d * INPUT_CHANNELS_1;
    __global float* out = output + d * INPUT_CHANNELS_1;
#if INPUT_CHANNELS_1 >= 3
    const float r = in[0];
    const float g = in[1];
    const float b = in[2];
    out[0] = 0.299f * r + 0.587f * g + 0.114f * b;
    out[1] = -0.147108f * r - 0.28886f * g + 0.435912f * b + 0.5f;
    out[2] = 0.614777f * r - 0.51499f * g - 0.099978f * b + 0.5f;
#else
    for (int c = 0; c < INPUT_CHANNELS_1; c++)
        out[c] = in[c];
#endif
}
