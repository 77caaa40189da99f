#include "product/element_thread_soft_light.h"

#include "product/soft_light_pixels.h"
#include "product/worker_threads.h"

#include <vector>

ElementThreadSoftLight::~ElementThreadSoftLight()
{
    JoinWorkerThread(thread);
}

bool ElementThreadSoftLight::run()
{
    return StartWorkerThread(thread, [this] { blend(); });
}

void ElementThreadSoftLight::blend() const
{
    if (end <= begin)
        return;
    SoftLightPixels(source + 3 * begin, destination + 3 * begin, mask + begin, prediction + begin, end - begin,
                    strength, warmth, clampToUnit);
}

bool ElementThreadSoftLightRun(const float* prediction, const float* source, float* destination,
                               const unsigned char* mask, std::uint64_t pixelCount, float strength, float warmth,
                               bool clampToUnit)
{
    std::vector<std::unique_ptr<ElementThreadSoftLight>> workers;
    workers.reserve(kWorkerCount);
    bool allStarted = true;
    for (int i = 0; i < kWorkerCount && allStarted; ++i) {
        auto worker = std::make_unique<ElementThreadSoftLight>();
        const WorkerRange range = WorkerRangeOf(i, pixelCount);
        worker->begin = range.begin;
        worker->end = range.end;
        worker->prediction = prediction;
        worker->source = source;
        worker->destination = destination;
        worker->mask = mask;
        worker->strength = strength;
        worker->warmth = warmth;
        worker->clampToUnit = clampToUnit;
        allStarted = worker->run();
        workers.push_back(std::move(worker));
    }
    for (auto& worker : workers)
        JoinWorkerThread(worker->thread);
    return allStarted;
}
