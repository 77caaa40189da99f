#include "product/element_thread_brush_float.h"

#include "product/display_box.h"
#include "product/soft_light.h"
#include "product/worker_threads.h"

#include <vector>

ElementThreadBrushFloat::~ElementThreadBrushFloat()
{
    JoinWorkerThread(thread);
}

bool ElementThreadBrushFloat::run()
{
    return StartWorkerThread(thread, [this] { draw(); });
}

void ElementThreadBrushFloat::draw() const
{
    const int w = imageWidth;
    const int h = imageHeight;
    const int dw = displayWidth;
    const int dh = displayHeight;
    if (rowBegin >= rowEnd || w <= 0 || h <= 0 || dw <= 0 || dh <= 0)
        return;

    const std::vector<DisplayBox> columns = DisplayColumnBoxes(w, dw);
    for (std::int64_t y = std::max(rowBegin, 0); y < std::min(rowEnd, dh); ++y) {
        const DisplayBox rows = DisplayBoxOf(y, h, dh);
        float* out = display + 4 * y * dw;
        for (int x = 0; x < dw; ++x) {
            const DisplayBox& cols = columns[x];
            const DisplayMean mean = DisplayBoxMean(image, w, rows, cols);

            // Mask and prediction come from the block's first pixel.
            const std::int64_t first = rows.begin * w + cols.begin;
            const float m = mask[first] / 255.0f;
            const float p = prediction[first] * strength * 10.0f;
            out[4 * x + 0] = ClampToUnit(m * (0.4f * mean.red + 0.6f * p) + (1.0f - m) * mean.red);
            out[4 * x + 1] = m * ClampToUnit(p) + (1.0f - m) * mean.green;
            out[4 * x + 2] = m * ClampToUnit(-p) + (1.0f - m) * mean.blue;
            out[4 * x + 3] = 1.0f;
        }
    }
}

bool ElementThreadBrushFloatRun(const float* image, int w, int h, const unsigned char* mask, const float* prediction,
                                float strength, float* display, int dw, int dh)
{
    std::vector<std::unique_ptr<ElementThreadBrushFloat>> workers;
    workers.reserve(kWorkerCount);
    bool allStarted = true;
    for (int i = 0; i < kWorkerCount && allStarted; ++i) {
        const WorkerRange rows = WorkerRangeOf(i, std::uint64_t(std::max(dh, 0)));
        auto worker = std::make_unique<ElementThreadBrushFloat>();
        worker->rowBegin = std::int32_t(rows.begin);
        worker->rowEnd = std::int32_t(rows.end);
        worker->displayWidth = dw;
        worker->displayHeight = dh;
        worker->imageWidth = w;
        worker->imageHeight = h;
        worker->strength = strength;
        worker->mask = mask;
        worker->prediction = prediction;
        worker->display = display;
        worker->image = image;
        allStarted = worker->run();
        workers.push_back(std::move(worker));
    }
    for (auto& worker : workers)
        JoinWorkerThread(worker->thread);
    return allStarted;
}
