// The editor's frames through a real PhotoCreator in headless ImGui frames
// (no window: the in-memory texture store takes the display textures and
// converts them to bytes as the OpenGL store does before its upload).
//
// 1. Idle frame: a 3000 x 2000 photo, its prediction done, nothing changing.
//    The figure is the engine's own CPU time per frame (LoadMainWindow on
//    this thread's CPU clock), median and 95th percentile; target under 1 ms.
//    ImGui's NewFrame and Render around it are printed apart.
// 2. Strength slider dragged on a 6000 x 4000 photo: the mouse moves one
//    pixel a frame along the slider, so every frame stores a new strength,
//    re-blends once (CPU path: the GPU preview is off; the photo blended
//    straight into the display image, no full-resolution result) and
//    replaces the display texture. The figure is the wall time of the whole
//    frame (NewFrame, LoadMainWindow, Render), median and 95th percentile;
//    target under 33 ms. The count of re-blends per frame is checked, and the
//    CPU time of the re-blend (all threads) is printed beside its wall time:
//    on a shared machine only the CPU time is comparable between runs.
//
//   bench_editor_frame [--frames N]
//
// It links the engine, so it lives in the application bundle
// (CorvalleEditor.app/Contents/Linux), from whose Resources the engine loads
// the networks. Settings go to a temporary folder unless CORVALLE_SETTINGS_DIR
// is set.
#include "bench/bench_support.h"
#include "bench/bench_timing.h"
#include "bench/engine_photo.h"
#include "product/PhotoCreator.h"
#include "tests/engine/headless_ui.h"
#include "tests/support/memory_texture_store.h"
#include "utils/settings_store.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Counts the editor's re-blends (UpdateImage from the window's thread).
class CountingCreator : public PhotoCreator {
public:
    CountingCreator() : PhotoCreator(false) {}
    std::atomic<int> reblends{0};
    // Wall time of the re-blends, and the CPU time of every thread of the
    // process meanwhile, in milliseconds.
    double reblendMilliseconds = 0.0;
    double reblendCpuMilliseconds = 0.0;
    void UpdateImage(bool display, ProgressCallback callback, bool force) override
    {
        if (force) {
            PhotoCreator::UpdateImage(display, callback, force);
            return;
        }
        ++reblends;
        const double cpuStart = processCpuMilliseconds();
        const auto start = std::chrono::steady_clock::now();
        PhotoCreator::UpdateImage(display, callback, force);
        reblendMilliseconds += millisecondsSince(start);
        reblendCpuMilliseconds += processCpuMilliseconds() - cpuStart;
    }

};

double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1.0e6;
}

struct Figures {
    double median = 0.0;
    double p95 = 0.0;
};

Figures figuresOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    Figures figures;
    if (!values.empty()) {
        figures.median = values[values.size() / 2];
        figures.p95 = values[std::min(values.size() - 1, values.size() * 95 / 100)];
    }
    return figures;
}

// A hosted engine with the bundle's networks, the photo loaded and its
// prediction done, and headless frames of its window.
class EditorBench {
public:
    EditorBench(int width, int height)
    {
        if (!bench_support::loadNetworksAndPhoto(engine, width, height, "bench_editor_frame"))
            return;
        engine.metalDevice = &device_;
        const auto start = Clock::now();
        engine.PrepareImage();
        engine.StopNetProcessing();
        if (!engine.processed.load()) {
            std::fprintf(stderr, "bench_editor_frame: the prediction failed: %s\n", engine.errorText.c_str());
            return;
        }
        std::printf("  %d x %d photo: prediction at k = %d in %.0f ms\n", width, height, engine.netDownscaleK,
                    millisecondsSince(start));
        ready = true;
    }
    void frame(const std::function<void()>& around = nullptr)
    {
        ui.bareFrame([&] {
            if (around)
                around();
            else
                engine.LoadMainWindow(1280, 800);
        });
    }

    CountingCreator engine;
    engine_test::HeadlessUi ui;
    bool ready = false;

private:
    int device_ = 0;
};

int idleFrames(int frames)
{
    std::printf("idle frame, 3000 x 2000 photo, %d frames:\n", frames);
    EditorBench bench(3000, 2000);
    if (!bench.ready)
        return 1;
    bench.ui.setMouse(ImVec2(5.0f, 5.0f));
    for (int i = 0; i < 30; ++i)
        bench.frame();

    std::vector<double> engineCpu, imguiCpu;
    for (int i = 0; i < frames; ++i) {
        double inEngine = 0.0;
        const double frameStart = threadCpuMilliseconds();
        bench.frame([&] {
            const double start = threadCpuMilliseconds();
            bench.engine.LoadMainWindow(1280, 800);
            inEngine = threadCpuMilliseconds() - start;
        });
        engineCpu.push_back(inEngine);
        imguiCpu.push_back(threadCpuMilliseconds() - frameStart - inEngine);
    }
    const Figures engineFigures = figuresOf(engineCpu);
    const Figures imguiFigures = figuresOf(imguiCpu);
    std::printf("  engine CPU per frame (LoadMainWindow): median %.3f ms, p95 %.3f ms (target < 1 ms)\n",
                engineFigures.median, engineFigures.p95);
    std::printf("  ImGui NewFrame + Render around it:     median %.3f ms, p95 %.3f ms\n", imguiFigures.median,
                imguiFigures.p95);
    std::printf("  re-blends while idle: %d\n", bench.engine.reblends.load());
    return 0;
}

int sliderDrag(int frames)
{
    std::printf("strength slider dragged, 6000 x 4000 photo, %d frames:\n", frames);
    EditorBench bench(6000, 4000);
    if (!bench.ready)
        return 1;
    CountingCreator& engine = bench.engine;
    engine_test::HeadlessUi& ui = bench.ui;
    bench.frame();
    const std::optional<ImVec2> label = ui.find("Blend: 100");
    if (!label) {
        std::fprintf(stderr, "bench_editor_frame: the strength slider was not drawn\n");
        return 1;
    }
    // Press, then start to the left so the drag has room to the right.
    ui.setMouse(*label);
    bench.frame();
    ui.setMouseDown(true);
    bench.frame();
    const float startX = label->x - float(frames) / 2.0f;
    ui.setMouse(ImVec2(startX, label->y));
    bench.frame();

    std::vector<double> times, reblendTimes, reblendCpuTimes;
    int framesWithOneReblend = 0;
    float previous = engine.blendSliderValue;
    int changedFrames = 0;
    for (int i = 1; i <= frames; ++i) {
        ui.setMouse(ImVec2(startX + float(i), label->y));
        const int before = engine.reblends.load();
        const double reblendBefore = engine.reblendMilliseconds;
        const double reblendCpuBefore = engine.reblendCpuMilliseconds;
        const auto start = Clock::now();
        bench.frame();
        const double elapsed = millisecondsSince(start);
        const double reblend = engine.reblendMilliseconds - reblendBefore;
        const double reblendCpu = engine.reblendCpuMilliseconds - reblendCpuBefore;
        if (engine.blendSliderValue == previous)
            continue; // the slider rounds to whole numbers: no change this pixel
        previous = engine.blendSliderValue;
        ++changedFrames;
        times.push_back(elapsed);
        reblendTimes.push_back(reblend);
        reblendCpuTimes.push_back(reblendCpu);
        framesWithOneReblend += engine.reblends.load() - before == 1;
    }
    ui.setMouseDown(false);
    bench.frame();
    const Figures figures = figuresOf(times);
    const Figures reblendFigures = figuresOf(reblendTimes);
    std::printf("  frame with a new strength: median %.1f ms, p95 %.1f ms (target < 33 ms)\n", figures.median,
                figures.p95);
    std::printf("  of which the re-blend (CPU blend into the display image, texture): median %.1f ms\n",
                reblendFigures.median);
    // Independent of how busy the machine is: the work a frame asks of it.
    std::printf("  CPU time of the re-blend, all threads: median %.1f ms\n", figuresOf(reblendCpuTimes).median);
    std::printf("  frames with a new value: %d, of which with exactly one re-blend: %d; display textures made: %zu\n",
                changedFrames, framesWithOneReblend, testing_support::MemoryTextureStore::createdCount());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int frames = 300;
    const bench_support::Usage usage("bench_editor_frame", "[--frames N]");
    if (const auto status = bench_support::readCountOption(argc, argv, usage, "--frames", 10, 100000, frames))
        return *status;
    const bench_support::SettingsFolder settings("bench_editor_frame");
    // The CPU preview: PoCL offers no GPU, and the CPU path is the one that
    // fills the full-resolution result.
    setToReg("Corvalle Mirevo", "DISABLE_GPU", "1");
    std::printf("editor frames; load average %s\n", bench_support::loadAverage().c_str());
    if (int failed = idleFrames(frames))
        return failed;
    testing_support::MemoryTextureStore::reset();
    if (int failed = sliderDrag(std::min(frames, 120)))
        return failed;
    std::printf("load average at the end %s\n", bench_support::loadAverage().c_str());
    return 0;
}
