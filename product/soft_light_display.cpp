#include "product/soft_light_display.h"

#include "product/display_box.h"
#include "product/soft_light_pixels.h"
#include "product/worker_threads.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct PreviewInputs {
    const float* image;
    const float* prediction;
    const unsigned char* mask;
    int w, h;
    float strength;
    float warmth;
    float* display;
    int dw, dh;
};

// Display and photo of one size: the blended pixels go straight to the
// display, as the copy of the result would.
void copyRows(const PreviewInputs& in, std::int64_t rowBegin, std::int64_t rowEnd)
{
    const std::int64_t first = rowBegin * in.w;
    const std::uint64_t count = std::uint64_t((rowEnd - rowBegin) * in.w);
    SoftLightPixels(in.image + 3 * first, nullptr, in.mask + first, in.prediction + first, count, in.strength,
                    in.warmth, /*clampToUnit=*/true, in.display + 4 * first);
}

// The sums of a display column are four floats: red, green, blue and one
// lane that takes whatever lies after a pixel and is never used, so that a
// pixel is added with one vector addition. Lanes are added apart, each in
// the order of the scalar sums.
constexpr std::size_t kSumLanes = 4;

// Adds one blended photo row to the sums of every display column. Each sum
// takes its box's values row by row, left to right, as DisplayBoxMean adds
// them, so the float sums are the same. `row` has one float after its last
// pixel.
void addRowToColumnSums(const float* __restrict row, const DisplayBox* __restrict columns, int dw,
                        float* __restrict sums)
{
    for (int x = 0; x < dw; ++x, sums += kSumLanes) {
        const DisplayBox& box = columns[x];
        const float* value = row + 3 * box.begin;
#if defined(__SSE2__)
        __m128 sum = _mm_loadu_ps(sums);
        for (std::int64_t xi = box.begin; xi < box.end; ++xi, value += 3)
            sum = _mm_add_ps(sum, _mm_loadu_ps(value));
        _mm_storeu_ps(sums, sum);
#else
        for (std::int64_t xi = box.begin; xi < box.end; ++xi, value += 3) {
            sums[0] += value[0];
            sums[1] += value[1];
            sums[2] += value[2];
        }
#endif
    }
}

// The means of one display row into RGBA pixels (alpha 1): each sum divided
// by its box's pixel count, as DisplayBoxMean divides.
void writeMeans(const float* __restrict sums, const DisplayBox* __restrict columns, int dw, const DisplayBox& rows,
                float* __restrict out)
{
    const std::int64_t rowCount = rows.end - rows.begin;
    for (int x = 0; x < dw; ++x, sums += kSumLanes, out += 4) {
        const DisplayBox& box = columns[x];
        const float count = float((box.end - box.begin) * rowCount);
#if defined(__SSE2__)
        const __m128 mean = _mm_div_ps(_mm_loadu_ps(sums), _mm_set1_ps(count));
        const __m128 blueOne = _mm_unpackhi_ps(mean, _mm_set1_ps(1.0f));                // b 1 x 1
        _mm_storeu_ps(out, _mm_shuffle_ps(mean, blueOne, _MM_SHUFFLE(1, 0, 1, 0))); // r g b 1
#else
        out[0] = sums[0] / count;
        out[1] = sums[1] / count;
        out[2] = sums[2] / count;
        out[3] = 1.0f;
#endif
    }
}

// Box means of display rows [rowBegin, rowEnd). `blendedRow` holds w RGB
// pixels and one float more, `sums` kSumLanes floats per display column,
// both this worker's own.
void averageRows(const PreviewInputs& in, const DisplayBox* columns, float* blendedRow, float* sums,
                 std::int64_t rowBegin, std::int64_t rowEnd)
{
    const std::int64_t w = in.w;
    std::int64_t rowInBuffer = -1; // boxes of a display taller than the photo share rows
    for (std::int64_t y = rowBegin; y < rowEnd; ++y) {
        const DisplayBox rows = DisplayBoxOf(y, in.h, in.dh);
        std::fill(sums, sums + kSumLanes * std::size_t(in.dw), 0.0f);
        for (std::int64_t yi = rows.begin; yi < rows.end; ++yi) {
            if (yi != rowInBuffer) {
                SoftLightPixels(in.image + 3 * yi * w, blendedRow, in.mask + yi * w, in.prediction + yi * w,
                                std::uint64_t(w), in.strength, in.warmth, /*clampToUnit=*/true);
                rowInBuffer = yi;
            }
            addRowToColumnSums(blendedRow, columns, in.dw, sums);
        }
        writeMeans(sums, columns, in.dw, rows, in.display + 4 * y * in.dw);
    }
}

} // namespace

bool SoftLightDisplayCpu(const float* image, const float* prediction, const unsigned char* mask, int w, int h,
                         float strength, float warmth, float* display, int dw, int dh)
{
    if (w <= 0 || h <= 0 || dw <= 0 || dh <= 0)
        return true;
    const PreviewInputs in{image, prediction, mask, w, h, strength, warmth, display, dw, dh};
    const bool sameSize = w == dw && h == dh;

    // Every buffer before the first thread starts: a worker allocates nothing.
    // Per worker: the column sums, then the blended row and its one float
    // more.
    std::vector<DisplayBox> columns;
    std::vector<float> scratch;
    const std::size_t sumFloats = kSumLanes * std::size_t(dw);
    const std::size_t perWorker = sumFloats + 3 * std::size_t(w) + 1;
    if (!sameSize) {
        columns = DisplayColumnBoxes(w, dw);
        scratch.resize(perWorker * kWorkerCount);
    }

    // The rows go out in small batches to whichever worker is free: on a
    // machine with fewer cores than workers, or busy with other work, no
    // worker is left with a share it cannot finish in time. Which worker
    // draws a row does not change its pixels.
    const std::int64_t batch = std::max<std::int64_t>(1, dh / (8 * kWorkerCount));
    std::atomic<std::int64_t> nextRow{0};
    auto drawBatches = [&in, &columns, &nextRow, batch, sameSize, sumFloats](float* workerScratch) {
        for (;;) {
            const std::int64_t begin = nextRow.fetch_add(batch);
            if (begin >= in.dh)
                return;
            const std::int64_t end = std::min<std::int64_t>(begin + batch, in.dh);
            if (sameSize)
                copyRows(in, begin, end);
            else
                averageRows(in, columns.data(), workerScratch + sumFloats, workerScratch, begin, end);
        }
    };

    std::array<std::unique_ptr<std::thread>, kWorkerCount> threads;
    bool allStarted = true;
    for (int i = 0; i < kWorkerCount && allStarted; ++i) {
        float* workerScratch = sameSize ? nullptr : scratch.data() + perWorker * std::size_t(i);
        allStarted = StartWorkerThread(threads[i], [&drawBatches, workerScratch] { drawBatches(workerScratch); });
    }
    for (auto& thread : threads)
        JoinWorkerThread(thread);
    // The started workers drew every row, but a pool that could not start
    // in full is reported as the other pools report it.
    return allStarted;
}
