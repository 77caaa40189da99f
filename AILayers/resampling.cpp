/*
 * Resamples interleaved float images: box shrinking by a whole factor, bilinear enlargement of a
 * whole image or a rectangle of it, a shrink that keeps a residual so the enlargement can restore
 * the source, and repeating one pixel. bilinearColumns computes the column offsets and weights
 * once, and upscaleBilinearRows applies them row by row. boxShrink averages k × k blocks and
 * reaches the source through a row callback and a column offset table, so the same loop serves
 * in-bounds and edge-clamped reads. forRows hands destination row ranges to the RowWorkers, and
 * each range writes only its own rows.
 */
#include "AILayers/resampling.h"

#include "AILayers/row_workers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Where one output column of the bilinear enlargement samples its source row.
struct BilinearColumn {
    // Already multiplied by channels, and both lie in [0, sourceWidth - 1], because fx is never
    // below -0.25, so f + 1 is never below 0.
    int64_t x0, x1; // sample offsets in a source row
    // Weight of the x1 sample, in [0, 1).
    float wx;
};

// The columns' sample positions and weights are the same on every row.
std::vector<BilinearColumn> bilinearColumns(int sourceWidth, int destinationWidth, int channels)
{
    const float sx = float(sourceWidth) / float(destinationWidth);
    std::vector<BilinearColumn> columns(size_t(std::max(destinationWidth, 0)));
    for (int x = 0; x < destinationWidth; ++x) {
        // For a doubling (sx 0.5), x * 0.5 - 0.25 equals the centre-aligned position (x + 0.5) *
        // 0.5 - 0.5; for example, x 3 gives 1.25.
        const float fx = float(x) * sx - 0.25f;
        const float f = std::floor(fx);
        columns[size_t(x)].wx = fx - f;
        // At x 0, f is -1, so x0 and x1 both name column 0 and the weight has no effect.
        columns[size_t(x)].x0 = int64_t(std::min(std::max(int(f), 0), sourceWidth - 1)) * channels;
        columns[size_t(x)].x1 = int64_t(std::min(int(f) + 1, sourceWidth - 1)) * channels;
    }
    return columns;
}

// Rows [first, end) and columns [firstColumn, endColumn) of the bilinear
// enlargement to destinationWidth x destinationHeight; row y of the
// enlargement goes to `destination` + (y - rowOffset) * rowPitch, column x to
// that row + (x - firstColumn) * channels.
void upscaleBilinearRows(const float* source, float* destination, int sourceWidth, int sourceHeight,
                         int destinationHeight, int channels, const std::vector<BilinearColumn>& columns,
                         int firstColumn, int endColumn, int64_t rowOffset, int64_t rowPitch, int64_t first,
                         int64_t end)
{
    const float sy = float(sourceHeight) / float(destinationHeight);
    const int64_t sourcePitch = int64_t(sourceWidth) * channels;
    for (int y = int(first); y < int(end); ++y) {
        const float fy = float(y) * sy - 0.25f;
        int y0 = int(std::floor(fy));
        if (y0 < 0)
            y0 = 0;
        // Measured from the raised row, so the first rows extrapolate.
        const float wy = fy - float(y0);
        int y1 = y0 + 1;
        // Clamped after wy is taken, so on the last rows both samples can be the bottom row and
        // the edge repeats.
        y0 = std::min(y0, sourceHeight - 1);
        y1 = std::min(y1, sourceHeight - 1);
        const float* row0 = source + y0 * sourcePitch;
        const float* row1 = source + y1 * sourcePitch;
        // Shifted back by firstColumn, so that indexing with the absolute x puts column
        // firstColumn at the start of the region's row.
        float* out = destination + (int64_t(y) - rowOffset) * rowPitch - int64_t(firstColumn) * channels;
        for (int x = firstColumn; x < endColumn; ++x) {
            const BilinearColumn& column = columns[size_t(x)];
            const float wx = column.wx;
            const float* s00 = row0 + column.x0;
            const float* s01 = row1 + column.x0;
            const float* s10 = row0 + column.x1;
            const float* s11 = row1 + column.x1;
            for (int c = 0; c < channels; ++c) {
                // The four weights sum to 1, even when wy is negative.
                out[int64_t(x) * channels + c] = ((s00[c] * (1.0f - wy) * (1.0f - wx) + s01[c] * (1.0f - wx) * wy) +
                                                  s10[c] * wx * (1.0f - wy)) +
                                                 s11[c] * wy * wx;
            }
        }
    }
}

// Box shrink by k of an image given by where its rows start and where each
// column sits in a row, into the existing samples of `destination`.
void boxShrink(const std::function<const float*(int64_t row)>& sourceRow, const std::vector<int64_t>& columnOffsets,
               int64_t channels, image_template<float> destination, int k, RowWorkers* workers)
{
    // With k 2, the scale is 0.25, the mean of four samples.
    const float scale = (1.0f / float(k)) / float(k);
    const int64_t rowSamples = int64_t(destination.width) * channels;
    forRows(workers, destination.height, [&](int64_t first, int64_t end) {
        // A destination row's sums side by side, so the source rows are read
        // along their length. Each sample is still summed block column after
        // block column, row after row within a column: the result does not
        // depend on this order of the loops.
        std::vector<float> sums(static_cast<size_t>(rowSamples));
        for (int64_t y = first; y < end; ++y) {
            std::fill(sums.begin(), sums.end(), 0.0f);
            for (int64_t dx = 0; dx < k; ++dx) {
                for (int64_t dy = 0; dy < k; ++dy) {
                    // Only rows below destination.height × k are read; leftover source rows are
                    // dropped.
                    const float* from = sourceRow(y * k + dy);
                    for (int64_t x = 0; x < destination.width; ++x) {
                        // Block column dx of output pixel x is source column x × k + dx.
                        const float* pixel = from + columnOffsets[size_t(x * k + dx)];
                        float* sum = sums.data() + x * channels;
                        for (int64_t c = 0; c < channels; ++c)
                            sum[c] += pixel[c];
                    }
                }
            }
            float* out = destination.data + y * rowSamples;
            for (int64_t i = 0; i < rowSamples; ++i)
                out[i] = sums[size_t(i)] * scale;
        }
    });
}

} // namespace

void imageDownscaleIntegral(const image_template<float>& source, image_template<float> destination, int k,
                            RowWorkers* workers)
{
    // The caller has already allocated the destination, and the source must be at least width × k
    // by height × k.
    if (destination.width == 0)
        return;
    const int64_t channels = source.channels;
    std::vector<int64_t> columnOffsets(size_t(destination.width) * size_t(k));
    for (size_t x = 0; x < columnOffsets.size(); ++x)
        columnOffsets[x] = int64_t(x) * channels;
    const int64_t rowPitch = int64_t(source.width) * channels;
    boxShrink([&](int64_t row) { return source.data + row * rowPitch; }, columnOffsets, channels, destination, k,
              workers);
}

void imageDownscaleClamped(const image_template<float>& image, int x0, int y0, int side, int k,
                           image_template<float>& destination, RowWorkers* workers)
{
    // For example, side 100 and k 3 give 33 × 33 and read 99 source columns and rows.
    if (!destination.allocate(side / k, side / k, image.channels) || destination.width == 0)
        return;
    const int64_t channels = image.channels;
    std::vector<int64_t> columnOffsets(size_t(destination.width) * size_t(k));
    for (size_t x = 0; x < columnOffsets.size(); ++x)
        columnOffsets[x] = std::clamp<int64_t>(int64_t(x0) + int64_t(x), 0, image.width - 1) * channels;
    const int64_t rowPitch = int64_t(image.width) * channels;
    boxShrink(
        [&](int64_t row) { return image.data + std::clamp<int64_t>(int64_t(y0) + row, 0, image.height - 1) * rowPitch; },
        columnOffsets, channels, destination, k, workers);
}

void imageDownscale(const image_template<float>& source, int k, image_template<float>& destination,
                    RowWorkers* workers)
{
    // Floor division drops the remainder: a width of 101 with k 2 gives 50, and column 100 is
    // never read.
    if (destination.allocate(source.width / k, source.height / k, source.channels))
        imageDownscaleIntegral(source, destination, k, workers);
}

void imageNonDestructiveDownscale(const image_template<float>& source, int k, image_template<float>& shrunk,
                                  image_template<float>& residual, RowWorkers* workers)
{
    if (!shrunk.allocate(source.width / k, source.height / k, source.channels))
        return;
    // Releasing the shrunk image means a failure never hands out one without its residual.
    if (!residual.allocate(source.width, source.height, source.channels)) {
        shrunk.release();
        return;
    }
    imageDownscaleIntegral(source, shrunk, k, workers);
    // Enlarged to the source's own size, which can exceed shrunk × k when the source is not a
    // multiple of k.
    imageUpscaleBilinear(shrunk.data, residual.data, shrunk.width, shrunk.height, source.width, source.height,
                         source.channels, workers);
    const int64_t rowSamples = int64_t(source.width) * source.channels;
    forRows(workers, source.height, [&](int64_t first, int64_t end) {
        // The residual is the enlargement minus the source, so the source equals the enlargement
        // minus the residual, which imageArrNonDestructiveUpsample uses.
        for (int64_t i = first * rowSamples; i < end * rowSamples; ++i)
            residual.data[i] = residual.data[i] - source.data[i];
    });
}

image_template<float> imageArrNonDestructiveUpsample(image_template<float> image, image_template<float> residual, int k,
                                                     RowWorkers* workers)
{
    image_template<float> result;
    // Computed in 64 bits, so an overflow is caught before the sizes are narrowed to int.
    const int64_t width = int64_t(image.width) * k;
    const int64_t height = int64_t(image.height) * k;
    // Sizes that do not fit the record's int fields cannot be allocated.
    if (width > INT32_MAX || height > INT32_MAX || !result.allocate(int(width), int(height), image.channels))
        return result;
    imageUpscaleBilinear(image.data, result.data, image.width, image.height, result.width, result.height,
                         image.channels, workers);
    // Without a residual, the result is the plain enlargement.
    if (residual.data) {
        // The residual is meant to cover the result; never read beyond it.
        const int64_t pixels = std::min(result.pixelCount(), residual.pixelCount());
        const int64_t shared = std::min(result.channels, residual.channels);
        forRows(workers, result.height, [&](int64_t first, int64_t end) {
            // The end of each chunk is capped by pixels, so neither buffer is read past its
            // shorter length.
            for (int64_t p = first * result.width; p < std::min(end * result.width, pixels); ++p)
                for (int64_t c = 0; c < shared; ++c)
                    result.data[p * result.channels + c] -= residual.data[p * residual.channels + c];
        });
    }
    // The samples belong to the caller; the result is empty when the sizes are too large or the
    // allocation fails.
    return result;
}

// The whole destination is written as one region whose row pitch is destinationWidth × channels.
void imageUpscaleBilinear(const float* source, float* destination, int sourceWidth, int sourceHeight,
                          int destinationWidth, int destinationHeight, int channels, RowWorkers* workers)
{
    // The whole enlargement is its largest region.
    imageUpscaleBilinearRegion(source, sourceWidth, sourceHeight, destinationWidth, destinationHeight, channels, 0, 0,
                               destinationWidth, destinationHeight, destination,
                               int64_t(destinationWidth) * channels, workers);
}

void imageUpscaleBilinearRegion(const float* source, int sourceWidth, int sourceHeight, int destinationWidth,
                                int destinationHeight, int channels, int x0, int y0, int regionWidth,
                                int regionHeight, float* region, int64_t regionRowPitch, RowWorkers* workers)
{
    // An empty region writes nothing and computes no columns.
    if (regionWidth < 1 || regionHeight < 1)
        return;
    // The columns are computed for the full destination width, so x0 + regionWidth must not exceed
    // destinationWidth.
    const std::vector<BilinearColumn> columns = bilinearColumns(sourceWidth, destinationWidth, channels);
    forRows(workers, regionHeight, [&](int64_t first, int64_t end) {
        // Worker rows are offset by y0, and rowOffset y0 puts destination row y0 at the region's
        // first row.
        upscaleBilinearRows(source, region, sourceWidth, sourceHeight, destinationHeight, channels, columns, x0,
                            x0 + regionWidth, y0, regionRowPitch, y0 + first, y0 + end);
    });
}

void repeatArray3(const float* pixel, uint64_t samplesPerPixel, float* destination, int copies)
{
    if (copies < 1)
        return;
    const uint64_t n = uint64_t(copies);
    // For n 5, half is 3 and quarter is 2: two pixels are written one by one, one is copied to
    // position 2, and two are copied to positions 3 and 4.
    const uint64_t half = (n + 1) / 2;
    const uint64_t quarter = (half + 1) / 2;
    const uint64_t pixelBytes = samplesPerPixel * sizeof(float);
    for (uint64_t i = 0; i < quarter; ++i)
        std::memcpy(destination + i * samplesPerPixel, pixel, pixelBytes);
    // Neither block copy overlaps its source: half - quarter <= quarter and
    // n - half <= half.
    std::memcpy(destination + quarter * samplesPerPixel, destination, (half - quarter) * pixelBytes);
    // For n 1, half and quarter are both 1, so only the single direct write happens.
    std::memcpy(destination + half * samplesPerPixel, destination, (n - half) * pixelBytes);
}
