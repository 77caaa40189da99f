#include "AILayers/resampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

void imageDownscaleIntegral(const image_template<float>& source, image_template<float> destination, int k)
{
    if (destination.width == 0)
        return;
    const float scale = (1.0f / float(k)) / float(k);
    const int64_t channels = source.channels;
    // Row after row for the caches; each sample is still summed block column
    // after block column, so the result does not depend on this order.
    for (int64_t y = 0; y < destination.height; ++y) {
        for (int64_t x = 0; x < destination.width; ++x) {
            for (int64_t c = 0; c < channels; ++c) {
                float sum = 0.0f;
                for (int64_t dx = 0; dx < k; ++dx) {
                    for (int64_t dy = 0; dy < k; ++dy) {
                        const int64_t sourcePixel = (y * k + dy) * source.width + (x * k + dx);
                        sum += source.data[sourcePixel * channels + c];
                    }
                }
                destination.data[(y * destination.width + x) * channels + c] = sum * scale;
            }
        }
    }
}

void imageDownscale(const image_template<float>& source, int k, image_template<float>& destination)
{
    if (destination.allocate(source.width / k, source.height / k, source.channels))
        imageDownscaleIntegral(source, destination, k);
}

void imageNonDestructiveDownscale(const image_template<float>& source, int k, image_template<float>& shrunk,
                                  image_template<float>& residual)
{
    if (!shrunk.allocate(source.width / k, source.height / k, source.channels))
        return;
    if (!residual.allocate(source.width, source.height, source.channels)) {
        shrunk.release();
        return;
    }
    imageDownscaleIntegral(source, shrunk, k);
    imageUpscaleBilinear(shrunk.data, residual.data, shrunk.width, shrunk.height, source.width, source.height,
                         source.channels);
    const int64_t count = source.sampleCount();
    for (int64_t i = 0; i < count; ++i)
        residual.data[i] = residual.data[i] - source.data[i];
}

image_template<float> imageArrNonDestructiveUpsample(image_template<float> image, image_template<float> residual, int k)
{
    image_template<float> result;
    const int64_t width = int64_t(image.width) * k;
    const int64_t height = int64_t(image.height) * k;
    // Sizes that do not fit the record's int fields cannot be allocated.
    if (width > INT32_MAX || height > INT32_MAX || !result.allocate(int(width), int(height), image.channels))
        return result;
    imageUpscaleBilinear(image.data, result.data, image.width, image.height, result.width, result.height,
                         image.channels);
    if (residual.data) {
        // The residual is meant to cover the result; never read beyond it.
        const int64_t pixels = std::min(result.pixelCount(), residual.pixelCount());
        const int64_t shared = std::min(result.channels, residual.channels);
        for (int64_t p = 0; p < pixels; ++p)
            for (int64_t c = 0; c < shared; ++c)
                result.data[p * result.channels + c] -= residual.data[p * residual.channels + c];
    }
    return result;
}

void imageUpscaleBilinear(const float* source, float* destination, int sourceWidth, int sourceHeight,
                          int destinationWidth, int destinationHeight, int channels)
{
    if (destinationHeight < 1)
        return;
    const float sx = float(sourceWidth) / float(destinationWidth);
    const float sy = float(sourceHeight) / float(destinationHeight);
    const int64_t rowPitch = int64_t(sourceWidth) * channels;

    // The columns' sample positions and weights are the same on every row.
    struct Column {
        int64_t x0, x1; // sample offsets in a source row
        float wx;
    };
    std::vector<Column> columns(size_t(std::max(destinationWidth, 0)));
    for (int x = 0; x < destinationWidth; ++x) {
        const float fx = float(x) * sx - 0.25f;
        const float f = std::floor(fx);
        columns[size_t(x)].wx = fx - f;
        columns[size_t(x)].x0 = int64_t(std::min(std::max(int(f), 0), sourceWidth - 1)) * channels;
        columns[size_t(x)].x1 = int64_t(std::min(int(f) + 1, sourceWidth - 1)) * channels;
    }

    for (int y = 0; y < destinationHeight; ++y) {
        const float fy = float(y) * sy - 0.25f;
        int y0 = int(std::floor(fy));
        if (y0 < 0)
            y0 = 0;
        // Measured from the raised row, so the first rows extrapolate.
        const float wy = fy - float(y0);
        int y1 = y0 + 1;
        y0 = std::min(y0, sourceHeight - 1);
        y1 = std::min(y1, sourceHeight - 1);
        const float* row0 = source + y0 * rowPitch;
        const float* row1 = source + y1 * rowPitch;
        float* out = destination + int64_t(y) * destinationWidth * channels;
        for (int x = 0; x < destinationWidth; ++x) {
            const Column& column = columns[size_t(x)];
            const float wx = column.wx;
            const float* s00 = row0 + column.x0;
            const float* s01 = row1 + column.x0;
            const float* s10 = row0 + column.x1;
            const float* s11 = row1 + column.x1;
            for (int c = 0; c < channels; ++c) {
                out[int64_t(x) * channels + c] = ((s00[c] * (1.0f - wy) * (1.0f - wx) + s01[c] * (1.0f - wx) * wy) +
                                                  s10[c] * wx * (1.0f - wy)) +
                                                 s11[c] * wy * wx;
            }
        }
    }
}

void repeatArray3(const float* pixel, uint64_t samplesPerPixel, float* destination, int copies)
{
    if (copies < 1)
        return;
    const uint64_t n = uint64_t(copies);
    const uint64_t half = (n + 1) / 2;
    const uint64_t quarter = (half + 1) / 2;
    const uint64_t pixelBytes = samplesPerPixel * sizeof(float);
    for (uint64_t i = 0; i < quarter; ++i)
        std::memcpy(destination + i * samplesPerPixel, pixel, pixelBytes);
    // Neither block copy overlaps its source: half - quarter <= quarter and
    // n - half <= half.
    std::memcpy(destination + quarter * samplesPerPixel, destination, (half - quarter) * pixelBytes);
    std::memcpy(destination + half * samplesPerPixel, destination, (n - half) * pixelBytes);
}
