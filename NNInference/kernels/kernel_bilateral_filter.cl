// Bilateral filter of the colour channels, one work item per pixel: a
// Gaussian of the distance (sigma) times a Gaussian of the colour difference
// (invEdgeThreshold), over a window of 2 * sigma pixels each way, at most 50;
// border pixels repeat. Channels past the third are copied unchanged. An
// image with fewer than three channels is filtered on the channels it has.

// A program holds this text once per layer that uses it; the helpers are
// defined by the first copy only, so they take every size as an argument.
#ifndef GETPIXFUNCTION
#define GETPIXFUNCTION

// Channels 0 to 2 of pixel (x, y), clamped to the image; channels the image
// does not have read as 0.
float3 bilateralPixel(__global const float* image, int x, int y, int width, int height, int channels)
{
    const int cx = clamp(x, 0, width - 1);
    const int cy = clamp(y, 0, height - 1);
    __global const float* p = image + (cx + cy * width) * channels;
    return (float3)(p[0], channels > 1 ? p[1] : 0.0f, channels > 2 ? p[2] : 0.0f);
}

float bilateralRangeWeight(float3 centre, float3 other, float invEdgeThreshold)
{
    const float3 difference = fabs(centre - other);
    const float colourDifference = difference.x + difference.y + difference.z;
    return exp(-0.5f * colourDifference * colourDifference * invEdgeThreshold);
}

#endif

__kernel void KERNEL_NAME(__global const float* input, __global float* output, int inputChannels, int outputChannels,
                          int imageWidth, int imageHeight, float sigma, float invEdgeThreshold)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const float invSigmaSqr2 = 0.5f / (sigma * sigma);
    const int halo = (int)min(50.0f, 2.0f * sigma);
    const float3 centre = bilateralPixel(input, x, y, imageWidth, imageHeight, INPUT_CHANNELS_1);

    float3 sum = 0.0f;
    float weightSum = 0.0f;
    for (int dy = -halo; dy <= halo; dy++) {
        for (int dx = -halo; dx <= halo; dx++) {
            const float3 other = bilateralPixel(input, x + dx, y + dy, imageWidth, imageHeight, INPUT_CHANNELS_1);
            const float weight = exp(-(float)(dx * dx + dy * dy) * invSigmaSqr2) *
                                 bilateralRangeWeight(centre, other, invEdgeThreshold);
            sum += weight * other;
            weightSum += weight;
        }
    }

    const float3 result = sum / weightSum;
    __global const float* in = input + (x + y * imageWidth) * INPUT_CHANNELS_1;
    __global float* out = output + (x + y * imageWidth) * INPUT_CHANNELS_1;
    out[0] = result.x;
    if (INPUT_CHANNELS_1 > 1)
        out[1] = result.y;
    if (INPUT_CHANNELS_1 > 2)
        out[2] = result.z;
    for (int c = 3; c < INPUT_CHANNELS_1; c++)
        out[c] = in[c];
}
