// Median filter of channel 0 (the luma of a YUV image), one work item per row
// (the global size is the image height); the other channels of each pixel
// are copied unchanged. As kernel_median_filter: levels quantised to the
// layer's number of levels, a sliding histogram with block sums, the median
// of the window's levels within +-threshold of the pixel's own, edge pixels
// repeated. An empty level range gives 0.

#define MEDIAN_LEVELS MEDIANCOEF
#define MEDIAN_BLOCKS ((MEDIAN_LEVELS + 15) / 16)
// Every channel of the layer, also where their count is a multiple of 4: the
// quarter count of the vector kernels would read such an image as pixels of
// a quarter of its channels.
#define MEDIAN_CHANNELS INPUT_CHANNELS_1
#define median_level(v) ((int)clamp((v) * (float)(MEDIAN_LEVELS - 1), 0.0f, (float)(MEDIAN_LEVELS - 1)))
#define median_luma(x, row) input[((x) + (row) * imageWidth) * MEDIAN_CHANNELS]

__kernel void KERNEL_NAME(__global const float* input, __global float* output, int inputChannels, int outputChannels,
                          int imageWidth, float radiusf, float threshold)
{
    const int y = get_global_id(0);
    const int height = get_global_size(0);
    const int r = (int)radiusf;
    __global const float* in = input + y * imageWidth * MEDIAN_CHANNELS;
    __global float* out = output + y * imageWidth * MEDIAN_CHANNELS;
    int histogram[MEDIAN_LEVELS];
    int blocks[MEDIAN_BLOCKS];

    for (int x = 0; x < imageWidth; x++)
        for (int c = 1; c < MEDIAN_CHANNELS; c++)
            out[x * MEDIAN_CHANNELS + c] = in[x * MEDIAN_CHANNELS + c];

    for (int l = 0; l < MEDIAN_LEVELS; l++)
        histogram[l] = 0;
    for (int b = 0; b < MEDIAN_BLOCKS; b++)
        blocks[b] = 0;
    // Columns are clamped on both sides, so a radius that reaches the width
    // repeats the last column instead of reading past the row.
    for (int j = y - r; j <= y + r; j++) {
        const int row = clamp(j, 0, height - 1);
        for (int i = -r; i <= r; i++) {
            const int level = median_level(median_luma(clamp(i, 0, imageWidth - 1), row));
            histogram[level]++;
            blocks[level >> 4]++;
        }
    }

    for (int x = 0; x < imageWidth; x++) {
        const int current = median_level(in[x * MEDIAN_CHANNELS]);
        const int lo = (int)clamp(current - threshold, 0.0f, (float)(MEDIAN_LEVELS - 1));
        const int hi = (int)clamp(current + threshold, 0.0f, (float)(MEDIAN_LEVELS - 1));
        const int median = medianOfRange(histogram, blocks, lo, hi);
        out[x * MEDIAN_CHANNELS] = median >= 0 ? (float)median / (float)(MEDIAN_LEVELS - 1) : 0.0f;

        const int added = min(x + r + 1, imageWidth - 1);
        const int removed = max(x - r, 0);
        for (int j = y - r; j <= y + r; j++) {
            const int row = clamp(j, 0, height - 1);
            const int entering = median_level(median_luma(added, row));
            const int leaving = median_level(median_luma(removed, row));
            histogram[entering]++;
            blocks[entering >> 4]++;
            histogram[leaving]--;
            blocks[leaving >> 4]--;
        }
    }
}

#undef MEDIAN_LEVELS
#undef MEDIAN_BLOCKS
#undef MEDIAN_CHANNELS
#undef median_level
#undef median_luma
