#include "product/soft_light_display.h"

#include "product/display_box.h"
#include "product/soft_light_pixels.h"
#include "product/worker_threads.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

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

// Adds one blended photo row to the sums of every display column. Each sum
// takes its box's values row by row, left to right, as DisplayBoxMean adds
// them, so the float sums are the same.
void addRowToColumnSums(const float* __restrict row, const DisplayBox* __restrict columns, int dw,
                        float* __restrict sums)
{
    for (int x = 0; x < dw; ++x) {
        const DisplayBox& box = columns[x];
        const float* value = row + 3 * box.begin;
        float red = sums[3 * x + 0];
        float green = sums[3 * x + 1];
        float blue = sums[3 * x + 2];
        for (std::int64_t xi = box.begin; xi < box.end; ++xi, value += 3) {
            red += value[0];
            green += value[1];
            blue += value[2];
        }
        sums[3 * x + 0] = red;
        sums[3 * x + 1] = green;
        sums[3 * x + 2] = blue;
    }
}

// Box means of display rows [rowBegin, rowEnd). `blendedRow` holds w RGB
// pixels and `sums` dw, both this worker's own.
void averageRows(const PreviewInputs& in, const DisplayBox* columns, float* blendedRow, float* sums,
                 std::int64_t rowBegin, std::int64_t rowEnd)
{
    const std::int64_t w = in.w;
    std::int64_t rowInBuffer = -1; // boxes of a display taller than the photo share rows
    for (std::int64_t y = rowBegin; y < rowEnd; ++y) {
        const DisplayBox rows = DisplayBoxOf(y, in.h, in.dh);
        std::fill(sums, sums + 3 * std::int64_t(in.dw), 0.0f);
        for (std::int64_t yi = rows.begin; yi < rows.end; ++yi) {
            if (yi != rowInBuffer) {
                SoftLightPixels(in.image + 3 * yi * w, blendedRow, in.mask + yi * w, in.prediction + yi * w,
                                std::uint64_t(w), in.strength, in.warmth, /*clampToUnit=*/true);
                rowInBuffer = yi;
            }
            addRowToColumnSums(blendedRow, columns, in.dw, sums);
        }
        float* out = in.display + 4 * y * in.dw;
        for (int x = 0; x < in.dw; ++x) {
            const DisplayBox& box = columns[x];
            const float count = float((box.end - box.begin) * (rows.end - rows.begin));
            out[4 * x + 0] = sums[3 * x + 0] / count;
            out[4 * x + 1] = sums[3 * x + 1] / count;
            out[4 * x + 2] = sums[3 * x + 2] / count;
            out[4 * x + 3] = 1.0f;
        }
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
    std::vector<DisplayBox> columns;
    std::vector<float> scratch;
    const std::size_t perWorker = 3 * (std::size_t(w) + std::size_t(dw));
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
    auto drawBatches = [&in, &columns, &nextRow, batch, sameSize, w](float* blendedRow) {
        for (;;) {
            const std::int64_t begin = nextRow.fetch_add(batch);
            if (begin >= in.dh)
                return;
            const std::int64_t end = std::min<std::int64_t>(begin + batch, in.dh);
            if (sameSize)
                copyRows(in, begin, end);
            else
                averageRows(in, columns.data(), blendedRow, blendedRow + 3 * std::size_t(w), begin, end);
        }
    };

    std::array<std::unique_ptr<std::thread>, kWorkerCount> threads;
    bool allStarted = true;
    for (int i = 0; i < kWorkerCount && allStarted; ++i) {
        float* blendedRow = sameSize ? nullptr : scratch.data() + perWorker * std::size_t(i);
        allStarted = StartWorkerThread(threads[i], [&drawBatches, blendedRow] { drawBatches(blendedRow); });
    }
    for (auto& thread : threads)
        JoinWorkerThread(thread);
    // The started workers drew every row, but a pool that could not start
    // in full is reported as the other pools report it.
    return allStarted;
}
