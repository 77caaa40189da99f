// Two-image mix for three-channel images: input 1 is the image, input 2 a
// correction. The correction is limited to a luma of +-limit2, softly gated
// (halved below gate2, full strength from 2 * gate2 on, continuous between)
// and scaled by mix2; the image is scaled by mix1 and offset by bias, a part
// that blackMask fades out toward dark pixels so black stays black.
//
// Pixels are read and written as three floats at 3 * d whatever the channel
// arguments say; a work item whose pixel would lie past a buffer of fewer
// than three channels does nothing.
__kernel void KERNEL_NAME(__global const float* input1, __global const float* input2, __global float* output,
                          int inputChannels, int outputChannels, int imageWidth, float mix1, float mix2, float bias,
                          float limit2, float gate2, float blackMask)
{
    const int d = get_global_id(0) + get_global_id(1) * get_global_size(0);
    const int pixels = get_global_size(0) * get_global_size(1);
    if (3 * d + 2 >= pixels * min(inputChannels, outputChannels))
        return;
    const float3 s = vload3(d, input1);
    float3 v = vload3(d, input2);

    float m = (v.x + 2.0f * v.y + v.z) * 0.25f;
    if (m > limit2 || m < -limit2)
        v = v * limit2 / fabs(m);

    const float suppression = 0.5f;
    m = fabs(v.x + 2.0f * v.y + v.z) * 0.25f;
    if (m < gate2) {
        v = v * suppression;
    } else if (m < 2.0f * gate2) {
        const float n = (m - 2.0f * gate2) * (2.0f - suppression) + 2.0f * gate2;
        v = v * n / m;
    }
    v = v * mix2;

    float3 t = s * mix1 + bias;
    if (blackMask > 0.000001f) {
        const float sm = (s.x + 2.0f * s.y + s.z) * 0.25f;
        if (sm < blackMask) {
            const float q = 1.0f - sm / blackMask;
            const float mask = 1.0f - q * q;
            t = s * (1.0f - mask) + t * mask;
        }
    }
    vstore3(t + v, d, output);
}
