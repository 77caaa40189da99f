// Group normalisation, statistics (one work item): per channel, the column
// sums are added up into the negated mean (AVERAGE) or the mean of the
// squares (DEVIATION); then every channel of a group takes the group's mean
// of those (AVERAGE), or scale / sqrt(group variance + 0.01) (DEVIATION: the
// data were centred first, so the mean of the squares is the variance).
// Channels past the last whole group keep their own statistic; a group count
// below 1 forms no groups.
__kernel void KERNEL_NAME(__global const float* sums, __global float* statistics, __global const float* scale,
                          int groupNum, int imageWidth, int imageHeight)
{
    const float eps = 0.01f;
    const float pixels = (float)(imageHeight * imageWidth);
    for (int ch = 0; ch < INPUT_CHANNELS_1; ch++) {
        float r = 0.0f;
        for (int j = 0; j < imageWidth; j++)
            r += sums[j * INPUT_CHANNELS_1 + ch];
#ifdef AVERAGE
        statistics[ch] = -r / pixels;
#else
        statistics[ch] = r / pixels;
#endif
    }
    if (groupNum < 1)
        return;

    const int groupSize = INPUT_CHANNELS_1 / groupNum;
    for (int g = 0; g < groupNum; g++) {
        const int first = g * groupSize;
        float avg = 0.0f;
        for (int ch = first; ch < first + groupSize; ch++)
            avg += statistics[ch];
        avg /= groupSize;
        for (int ch = first; ch < first + groupSize; ch++) {
#ifdef AVERAGE
            statistics[ch] = avg;
#else
            statistics[ch] = scale[ch] / sqrt(avg + eps);
#endif
        }
    }
}
