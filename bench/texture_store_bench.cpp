// The texture store with a 3000 x 2250 display image (a 4000 x 3000 photo's
// preview): from Metal_CreateTextureFromBytes until the texture is drawable
// (uploaded at the frame start, GL finished), on Mesa's software renderer
// under a private Xvfb. Prints the median and the fastest of several runs in
// milliseconds, and the conversion (on one thread and on as many threads as
// the store uses) and the upload on their own.
#include "bench/bench_timing.h"
#include "platform/gl_texture_store.h"
#include "platform/texture_pixels.h"
#include "platform/texture_store.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/private_display.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 3000;
constexpr int kHeight = 2250;
constexpr int kRuns = 15;
int device;

} // namespace

int main()
{
    std::string why;
    if (!testing_support::usePrivateDisplay(&why)) {
        std::fprintf(stderr, "no private display: %s\n", why.c_str());
        return 1;
    }
    testing_support::GlTestContext context;
    if (!context.ready()) {
        std::fprintf(stderr, "no OpenGL 3.3 context\n");
        return 1;
    }
    std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

    std::vector<float> rgba(size_t(kWidth) * kHeight * 4);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-0.1f, 1.1f);
    for (float& sample : rgba)
        sample = value(random);
    std::vector<uint8_t> bytes(rgba.size());

    gl_texture_store::Session session(&device);
    const RunTimes convert =
        timeRuns(kRuns, [&] { convertToTextureBytes(rgba.data(), rgba.size(), bytes.data()); });
    const unsigned threads = textureConversionThreads(rgba.size());
    const RunTimes convertOnThreads = timeRuns(
        kRuns, [&] { convertToTextureBytesOnThreads(rgba.data(), rgba.size(), bytes.data(), threads); });

    void* id = nullptr;
    const auto make = [&] { Metal_CreateTextureFromBytes(&device, &id, rgba.data(), kWidth, kHeight); };
    const auto release = [&] { Metal_ReleaseTexture(id); };
    const RunTimes create = timeRuns(kRuns, make, release);
    // The upload alone: what the window's frame start spends on it (it also
    // deletes the texture released before).
    make();
    const RunTimes upload = timeRuns(
        kRuns,
        [] {
            gl_texture_store::beginFrame();
            glFinish();
        },
        [&] {
            release();
            make();
        });
    release();
    const RunTimes untilDrawable = timeRuns(kRuns, [&] {
        Metal_CreateTextureFromBytes(&device, &id, rgba.data(), kWidth, kHeight);
        gl_texture_store::beginFrame(); // uploads it (and deletes the previous run's)
        glFinish();
        Metal_ReleaseTexture(id);
    });
    std::printf("texture %d x %d, median (fastest) of %d runs:\n", kWidth, kHeight, kRuns);
    std::printf("  conversion to bytes, 1 thread %7.2f ms (%7.2f)\n", convert.median, convert.fastest);
    const std::string onThreads = "the same on " + std::to_string(threads) + " threads";
    std::printf("  %-29s %7.2f ms (%7.2f)\n", onThreads.c_str(), convertOnThreads.median,
                convertOnThreads.fastest);
    std::printf("  create (conversion + record)  %7.2f ms (%7.2f)\n", create.median, create.fastest);
    std::printf("  upload at the frame start     %7.2f ms (%7.2f)\n", upload.median, upload.fastest);
    std::printf("  create until drawable         %7.2f ms (%7.2f)  target < 30 ms\n", untilDrawable.median,
                untilDrawable.fastest);
    return 0;
}
