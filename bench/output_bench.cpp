// The host's full-resolution output of a 6000 x 4000 photo, through a real
// PhotoCreator without a window, as the filter host and the exported
// functions ask for it after the user applied.
//
// The photo is handed in with LoadTexture; the first GetOutputImage runs the
// bundle's retouch network once (its time is printed, not the subject). The
// further GetOutputImage calls re-blend at full resolution and deliver the
// RGBA array: their median is the figure (target < 0.5 s), followed by the
// median of each step taken on its own on the same engine:
//   - blend and clamp: UpdateImage(false), the CPU blend into resultImage
//     with the clamp in the same pass; for reference the blend alone on ten
//     workers and the clamp alone as a second pass;
//   - RGBA fill: the output array allocated and filled from resultImage
//     (GetOutputImageNonMasked), and the fill alone into an array already
//     touched;
//   - the count of outputs in the settings file ("reluindex").
// The load average is printed at start and end: the machine may be shared.
// Settings go to a temporary folder unless CORVALLE_SETTINGS_DIR is set.
//
//   bench_output [--runs N]
//
// The program lives in the application bundle (CorvalleEditor.app/Contents/
// Linux), from whose Resources the engine loads the networks.
#include "bench/bench_support.h"
#include "bench/bench_timing.h"
#include "bench/engine_photo.h"
#include "product/PhotoCreator.h"
#include "product/element_thread_soft_light.h"
#include "product/soft_light.h"
#include "utils/settings_store.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 6000, kHeight = 4000;

void quietProgress(void*, float) {}

} // namespace

int main(int argc, char** argv)
{
    int runs = 7;
    const bench_support::Usage usage("bench_output", "[--runs N]");
    if (const auto status = bench_support::readCountOption(argc, argv, usage, "--runs", 1, 1000, runs))
        return *status;
    const bench_support::SettingsFolder settings("bench_output");
    std::printf("full-resolution output of a %d x %d photo, median of %d runs; load average %s\n", kWidth, kHeight,
                runs, bench_support::loadAverage().c_str());

    // Hosted mode, as both hosts create it; automatic resolution.
    PhotoCreator engine(false);
    int resolution = 0;
    engine.SetResolution(resolution);
    float strength = 1.3f, warmth = 0.2f;
    engine.SetAlpha(strength);
    engine.SetSecondAlpha(warmth);
    if (!bench_support::loadNetworksAndPhoto(engine, kWidth, kHeight, "bench_output"))
        return 1;
    const size_t pixels = size_t(kWidth) * kHeight;
    const size_t samples = pixels * 4;

    const auto firstStart = Clock::now();
    float* first = nullptr;
    if (!engine.GetOutputImage(first, quietProgress, true)) {
        std::fprintf(stderr, "bench_output: the first output failed: %s\n", engine.errorText.c_str());
        return 1;
    }
    std::unique_ptr<float[]> firstOutput(first);
    std::printf("  first GetOutputImage (prediction at k = %d, blend, fill): %8.0f ms\n", engine.netDownscaleK,
                secondsSince(firstStart) * 1000.0);
    const uint64_t firstSum = bench_support::checksum(firstOutput.get(), samples);
    firstOutput.reset();

    // Only the call is timed; the check of its array and the release follow.
    bool allDelivered = true;
    uint64_t lastSum = firstSum;
    std::vector<double> times;
    for (int i = 0; i <= runs; ++i) {
        float* out = nullptr;
        const auto start = Clock::now();
        const bool delivered = engine.GetOutputImage(out, quietProgress, true);
        const double milliseconds = secondsSince(start) * 1000.0;
        std::unique_ptr<float[]> owned(out);
        allDelivered = allDelivered && delivered && owned;
        if (owned && lastSum == firstSum)
            lastSum = bench_support::checksum(owned.get(), samples);
        if (i > 0) // the first is the warm-up, as in every other figure
            times.push_back(milliseconds);
    }
    const double output = median(times);
    std::printf("  GetOutputImage (re-blend, clamp, RGBA array):           %8.1f ms (target < 500 ms)%s\n", output,
                allDelivered ? "" : " SOME CALLS DELIVERED NOTHING");
    std::printf("    output checksum %016llx%s\n", static_cast<unsigned long long>(lastSum),
                lastSum == firstSum ? ", the same in every run" : " DIFFERS from the first output");

    std::printf("  split, each step on its own:\n");
    const double blendClamp = medianMilliseconds(runs, [&] { engine.UpdateImage(false, quietProgress, false); });
    std::printf("    blend and clamp in one pass (UpdateImage, display off): %7.1f ms\n", blendClamp);

    // The array is released outside the timed part, as the caller does later.
    std::unique_ptr<float[]> filled;
    const double fill = medianMilliseconds(runs, [&] {
        filled.reset(new (std::nothrow) float[samples]);
        if (filled)
            engine.GetOutputImageNonMasked(filled.get(), false);
    }, [&] { filled.reset(); });
    std::printf("    RGBA fill into a new array (GetOutputImageNonMasked):  %7.1f ms\n", fill);

    std::unique_ptr<float[]> touched(new float[samples]());
    const double fillOnly = medianMilliseconds(runs, [&] {
        engine.GetOutputImageNonMasked(touched.get(), false);
    });
    std::printf("      of which the fill into an array already in memory:  %7.1f ms\n", fillOnly);
    touched.reset();

    const std::string& section = engine.settingsSection;
    const double count = medianMilliseconds(runs, [&] {
        setToReg(section, "reluindex", std::to_string(getFromRegIntOr(section, "reluindex", 0) + 1));
    });
    std::printf("    output count in the settings (\"reluindex\"):           %7.1f ms\n", count);

    // The blend and the clamp as two passes, for reference.
    const float* source = engine.imageHandler.image.data;
    std::unique_ptr<float[]> scratch(new float[pixels * 3]());
    const float warmthFactor = warmth + 1.0f;
    const double blendAlone = medianMilliseconds(runs, [&] {
        ElementThreadSoftLightRun(engine.prediction, source, scratch.get(), engine.mask.get(), pixels, strength,
                                  warmthFactor);
    });
    std::printf("    for reference, the blend alone on ten workers:         %7.1f ms\n", blendAlone);
    const double clampAlone = medianMilliseconds(runs, [&] { ClampToUnitRange(scratch.get(), pixels * 3); });
    std::printf("    for reference, the clamp alone as a second pass:       %7.1f ms\n", clampAlone);

    std::printf("load average at the end %s\n", bench_support::loadAverage().c_str());
    return allDelivered && lastSum == firstSum ? 0 : 1;
}
