// Median filter restricted to the levels near each pixel's own, one work item
// per row (the global size is the image height). Values in 0 ... 1 are
// quantised to the layer's number of levels. The window, radiusf pixels each
// way, slides along the row in a histogram with one sum per block of sixteen
// levels, so each pixel costs a few histogram updates per window row and a short search
// (medianOfRange). The result is the median of the window's levels within
// +-threshold of the pixel's own. Rows and columns past the image repeat the
// edge pixels.

#define MEDIAN_LEVELS MEDIANCOEF
#define MEDIAN_BLOCKS ((MEDIAN_LEVELS + 15) / 16)
// Every channel of the layer, also where their count is a multiple of 4: the
// quarter count of the vector kernels would read such an image as pixels of
// a quarter of its channels.
#define MEDIAN_CHANNELS INPUT_CHANNELS_1
#define median_level(v) ((int)clamp((v) * (float)(MEDIAN_LEVELS - 1), 0.0f, (float)(MEDIAN_LEVELS - 1)))
#define median_value(x, row, c) input[((x) + (row) * imageWidth) * MEDIAN_CHANNELS + (c)]

__kernel void KERNEL_NAME(__global const float* input, __global float* output, int inputChannels, int outputChannels,
                          int imageWidth, float radiusf, float threshold)
{
    const int y = get_global_id(0);
    const int height = get_global_size(0);
    const int r = (int)radiusf;
    int histogram[MEDIAN_LEVELS];
    int blocks[MEDIAN_BLOCKS];

    for (int c = 0; c < MEDIAN_CHANNELS; c++) {
        for (int l = 0; l < MEDIAN_LEVELS; l++)
            histogram[l] = 0;
        for (int b = 0; b < MEDIAN_BLOCKS; b++)
            blocks[b] = 0;
        // The window of column 0. Columns are clamped on both sides, so a
        // radius that reaches the width repeats the last column instead of
        // reading past the row.
        for (int j = y - r; j <= y + r; j++) {
            const int row = clamp(j, 0, height - 1);
            for (int i = -r; i <= r; i++) {
                const int level = median_level(median_value(clamp(i, 0, imageWidth - 1), row, c));
                histogram[level]++;
                blocks[level >> 4]++;
            }
        }

        for (int x = 0; x < imageWidth; x++) {
            const int current = median_level(median_value(x, y, c));
            const int lo = (int)clamp(current - threshold, 0.0f, (float)(MEDIAN_LEVELS - 1));
            const int hi = (int)clamp(current + threshold, 0.0f, (float)(MEDIAN_LEVELS - 1));

            const int median = medianOfRange(histogram, blocks, lo, hi);
            output[(x + y * imageWidth) * MEDIAN_CHANNELS + c] = (float)median / (float)(MEDIAN_LEVELS - 1);

            const int added = min(x + r + 1, imageWidth - 1);
            const int removed = max(x - r, 0);
            for (int j = y - r; j <= y + r; j++) {
                const int row = clamp(j, 0, height - 1);
                const int entering = median_level(median_value(added, row, c));
                const int leaving = median_level(median_value(removed, row, c));
                histogram[entering]++;
                blocks[entering >> 4]++;
                histogram[leaving]--;
                blocks[leaving >> 4]--;
            }
        }
    }
}

#undef MEDIAN_LEVELS
#undef MEDIAN_BLOCKS
#undef MEDIAN_CHANNELS
#undef median_level
#undef median_value
