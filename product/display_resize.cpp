/*
 * Scales an interleaved RGB float photo to an RGBA display image whose alpha is always 1. A photo
 * already at display size is copied pixel by pixel; otherwise each display pixel is the mean of
 * its DisplayBoxOf box. The row-range entry clamps the range to [0, dh) and works on any stripe.
 * The whole-image entry and the worker entry both go through it, and the worker entry splits the
 * display rows into kWorkerCount stripes that write disjoint rows.
 */
#include "product/display_resize.h"

#include "product/display_box.h"
#include "product/worker_threads.h"

#include <array>
#include <vector>

namespace {

bool hasPixels(int w, int h, int dw, int dh)
{
    return w > 0 && h > 0 && dw > 0 && dh > 0;
}

// Index i counts pixels: the source has 3 floats per pixel and the destination 4, so pixel 2 reads
// source[6..8] and writes destination[8..10], with alpha at 11.
void copyRows(const float* __restrict source, float* __restrict destination, std::int64_t w, std::int64_t rowBegin,
              std::int64_t rowEnd)
{
    const std::int64_t first = rowBegin * w;
    const std::int64_t last = rowEnd * w;
    for (std::int64_t i = first; i < last; ++i) {
        destination[4 * i + 0] = source[3 * i + 0];
        destination[4 * i + 1] = source[3 * i + 1];
        destination[4 * i + 2] = source[3 * i + 2];
        destination[4 * i + 3] = 1.0f;
    }
}

void averageRows(const float* __restrict source, int w, int h, float* __restrict destination, int dw, int dh,
                 std::int64_t rowBegin, std::int64_t rowEnd)
{
    // Column boxes do not depend on the row, so they are built once per stripe.
    const std::vector<DisplayBox> columns = DisplayColumnBoxes(w, dw);
    for (std::int64_t y = rowBegin; y < rowEnd; ++y) {
        const DisplayBox rows = DisplayBoxOf(y, h, dh);
        float* out = destination + 4 * y * dw;
        for (int x = 0; x < dw; ++x) {
            const DisplayMean mean = DisplayBoxMean(source, w, rows, columns[x]);
            out[4 * x + 0] = mean.red;
            out[4 * x + 1] = mean.green;
            out[4 * x + 2] = mean.blue;
            out[4 * x + 3] = 1.0f;
        }
    }
}

} // namespace

void ResizeImageForDisplay34Rows(const float* source, int w, int h, float* destination, int dw, int dh,
                                 std::int64_t rowBegin, std::int64_t rowEnd)
{
    if (!hasPixels(w, h, dw, dh))
        return;
    // With dh 300, a range of 250 to 500 is cut to 250 to 300, and a range left empty returns with
    // nothing written.
    rowBegin = std::max<std::int64_t>(rowBegin, 0);
    rowEnd = std::min<std::int64_t>(rowEnd, dh);
    if (rowBegin >= rowEnd)
        return;
    if (w == dw && h == dh)
        copyRows(source, destination, w, rowBegin, rowEnd);
    else
        averageRows(source, w, h, destination, dw, dh, rowBegin, rowEnd);
}

void ResizeImageForDisplay34(const float* source, int w, int h, float* destination, int dw, int dh)
{
    ResizeImageForDisplay34Rows(source, w, h, destination, dw, dh, 0, dh);
}

void ResizeImageForDisplay34OnWorkers(const float* source, int w, int h, float* destination, int dw, int dh)
{
    if (!hasPixels(w, h, dw, dh))
        return;
    std::array<std::unique_ptr<std::thread>, kWorkerCount> threads;
    std::vector<WorkerRange> leftOver;
    leftOver.reserve(kWorkerCount); // no allocation once threads run
    for (int i = 0; i < kWorkerCount; ++i) {
        const WorkerRange rows = WorkerRangeOf(i, std::uint64_t(dh));
        // Captured by value, so each stripe keeps its own rows after the loop moves on.
        auto stripe = [=] {
            ResizeImageForDisplay34Rows(source, w, h, destination, dw, dh, std::int64_t(rows.begin),
                                        std::int64_t(rows.end));
        };
        if (!StartWorkerThread(threads[i], stripe))
            leftOver.push_back(rows);
    }
    // A stripe whose thread failed to start runs here on the calling thread, so every row is still
    // written before the joins.
    for (const WorkerRange& rows : leftOver)
        ResizeImageForDisplay34Rows(source, w, h, destination, dw, dh, std::int64_t(rows.begin),
                                    std::int64_t(rows.end));
    for (auto& thread : threads)
        JoinWorkerThread(thread);
}
