#include "engine/DisplayImage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

DisplaySize displaySizeFor(int width, int height)
{
    DisplaySize size;
    size.width = width;
    size.height = height;
    if (width > kMaxDisplaySide || height > kMaxDisplaySide) {
        // Single precision on purpose: the display size must not depend on
        // how the compiler would widen a double expression.
        size.scale = float(kMaxDisplaySide) / float(std::max(width, height));
        size.width = std::max(1, int(float(width) * size.scale));
        size.height = std::max(1, int(size.scale * float(height)));
    }
    return size;
}

std::vector<BoxRange> boxRanges(int sourceLength, int displayLength)
{
    std::vector<BoxRange> ranges(size_t(std::max(displayLength, 0)));
    if (ranges.empty() || sourceLength <= 0)
        return ranges;
    if (displayLength == 1) {
        ranges[0] = {0, sourceLength};
        return ranges;
    }
    const int64_t span = int64_t(sourceLength) - 1;
    const int64_t cells = int64_t(displayLength) - 1;
    int previousEnd = 0;
    for (int i = 0; i < displayLength; ++i) {
        int64_t end = std::min<int64_t>(sourceLength, span * (i + 1) / cells);
        if (end == 0)
            end = 1;
        const int begin = i == 0 ? 0 : std::min(previousEnd, sourceLength - 1);
        previousEnd = int(end);
        ranges[size_t(i)] = {begin, std::max(int(end), begin + 1)};
    }
    return ranges;
}

namespace {

void copyPixels(const float* rgb, int64_t pixels, float* out, int outChannels)
{
    for (int64_t p = 0; p < pixels; ++p) {
        const float* in = rgb + p * 3;
        float* o = out + p * outChannels;
        o[0] = in[0];
        o[1] = in[1];
        o[2] = in[2];
        if (outChannels == 4)
            o[3] = 1.0f;
    }
}

} // namespace

void boxAverageRGB(const float* rgb, int width, int height, float* out, int outWidth, int outHeight, int outChannels)
{
    if (!rgb || !out || width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0)
        return;
    if (width == outWidth && height == outHeight) {
        copyPixels(rgb, int64_t(width) * height, out, outChannels);
        return;
    }

    const std::vector<BoxRange> rows = boxRanges(height, outHeight);
    const std::vector<BoxRange> columns = boxRanges(width, outWidth);
    // Sums of one display row, filled source row by source row.
    std::vector<float> sums(size_t(outWidth) * 3);
    for (int y = 0; y < outHeight; ++y) {
        std::fill(sums.begin(), sums.end(), 0.0f);
        const BoxRange rowRange = rows[size_t(y)];
        for (int r = rowRange.begin; r < rowRange.end; ++r) {
            const float* sourceRow = rgb + int64_t(r) * width * 3;
            for (int x = 0; x < outWidth; ++x) {
                float* sum = &sums[size_t(x) * 3];
                for (int c = columns[size_t(x)].begin; c < columns[size_t(x)].end; ++c) {
                    const float* pixel = sourceRow + int64_t(c) * 3;
                    sum[0] += pixel[0];
                    sum[1] += pixel[1];
                    sum[2] += pixel[2];
                }
            }
        }
        const int rowCount = rowRange.end - rowRange.begin;
        float* outRow = out + int64_t(y) * outWidth * outChannels;
        for (int x = 0; x < outWidth; ++x) {
            const float count = float(int64_t(rowCount) * (columns[size_t(x)].end - columns[size_t(x)].begin));
            float* o = outRow + int64_t(x) * outChannels;
            o[0] = sums[size_t(x) * 3] / count;
            o[1] = sums[size_t(x) * 3 + 1] / count;
            o[2] = sums[size_t(x) * 3 + 2] / count;
            if (outChannels == 4)
                o[3] = 1.0f;
        }
    }
}
