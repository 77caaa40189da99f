// The prediction thread against a simulated window: frames that move the
// sliders, paint the mask, hold "Preview", redraw the selector, flip the
// status, ask for new predictions and release retired textures as the
// renderer does, while runs go on. Meant for the TSan build, where any
// hand-over outside predictionLock or the atomics is reported; bounded by a
// frame count and a time-out rather than by timing.
#include "AILayers/AILayers.h"
#include "platform/texture_store.h"
#include "tests/engine/bundle_models.h"
#include "tests/engine/headless_ui.h"
#include "tests/engine/hooked_creator.h"
#include "tests/engine/test_images.h"
#include "tests/support/memory_texture_store.h"
#include "tests/support/test_support.h"
#include "utils/settings_store.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

using engine_test::BundleModel;
using engine_test::HeadlessUi;
using engine_test::HookedCreator;
using engine_test::newPatternPhoto;
using testing_support::MemoryTextureStore;
using testing_support::ScopedEnv;

namespace {

int fakeDevice = 0;

// The renderer's part of a frame: the ids it draws and the retired textures
// it releases, under the engine's hand-off lock.
void renderFrame(PhotoEngine& engine)
{
    std::lock_guard<std::mutex> lock(engine.predictionLock);
    volatile void* shown = engine.displayTexture;
    (void)shown;
    for (void*& retired : engine.retiredTextures) {
        if (retired)
            Metal_ReleaseTexture(retired);
        retired = nullptr;
    }
}

void stress(bool gpu)
{
    std::optional<ScopedEnv> deviceType;
    if (gpu)
        deviceType.emplace("CORVALLE_PREVIEW_DEVICE_TYPE", "cpu");
    setToReg("Corvalle Mirevo", "DISABLE_GPU", gpu ? "0" : "1");
    MemoryTextureStore::reset();
    BundleModel retouch("retouch", engine_test::linearRetouchModel(0.3f, -0.1f, 0.2f, -0.1f));
    BundleModel faceSize("facesize", engine_test::constantFaceSizeModel(0.3f));

    HookedCreator engine;
    ASSERT_TRUE(engine_test::loadNetworks(engine, retouch.name(), faceSize.name()));
    constexpr int w = 96;
    constexpr int h = 64;
    ASSERT_TRUE(engine.LoadTexture(newPatternPhoto(w, h), w, h, 3));
    ASSERT_EQ(engine.openCLKernel->isEnableGPU(), gpu);
    float strength = 1.0f;
    float warmth = 0.0f;
    int resolution = 0;
    engine.SetAlpha(strength);
    engine.SetSecondAlpha(warmth);
    engine.SetResolution(resolution);
    engine.metalDevice = &fakeDevice;
    engine.PrepareImage();

    HeadlessUi ui;
    // At least this many frames and runs that drew their result (a restart
    // stops a run before its blend); a slow machine stops at the frame limit
    // or the time-out instead.
    constexpr int kCompletedRunsWanted = 4;
    constexpr int kFramesWanted = 300;
    constexpr int kMaxFrames = 1000000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int frame = 0;
    bool restartThisRun = false;
    for (; frame < kMaxFrames && (frame < kFramesWanted || engine.completedRuns.load() < kCompletedRunsWanted) &&
           std::chrono::steady_clock::now() < deadline;
         ++frame) {
        renderFrame(engine);
        ui.setKey(GLFW_KEY_P, frame % 7 < 2);
        // The selector reads the settings file, whose lock would order the
        // two threads as a side effect and hide what this test looks for:
        // it is drawn in some frames only.
        ui.frame([&] {
            engine.PutToHeader();
            if (frame % 16 == 0)
                engine.RadioFaceSize();
        });

        // The strength slider and the brush write what the blend reads.
        {
            std::lock_guard<std::mutex> lock(engine.predictionLock);
            strength = 0.5f + float(frame % 30) / 20.0f;
            const int row = frame % h;
            for (int x = 0; x < w; ++x)
                engine.mask[size_t(row) * w + x] = uint8_t((frame * 17 + x) % 256);
            engine.tool = frame % 11 == 0 ? 1 : 0;
        }
        engine.UpdateImage(true, nullptr, false);

        if (frame % 13 == 0)
            engine.status = frame % 26 == 0 ? EngineStatus::Applying : EngineStatus::Running;
        // A new run once the last one ended, by either road; every third
        // run is restarted in its middle.
        if (engine.pendingPredictions.load() == 0) {
            const int completed = engine.completedRuns.load();
            restartThisRun = completed % 3 == 2;
            if (completed % 2 == 0)
                engine.ReUpdateImage(true);
            else
                engine.StartNetProcessingInThread();
        } else if (restartThisRun) {
            restartThisRun = false;
            engine.ReUpdateImage(false);
        }

        {
            std::lock_guard<std::mutex> lock(engine.predictionLock);
            if (engine.errorFlag)
                ADD_FAILURE() << engine.errorText;
        }
        (void)engine.busy.load();
        (void)engine.processed.load();
    }
    engine.StopNetProcessing();
    renderFrame(engine);

    EXPECT_GE(engine.completedRuns.load(), 1) << "frames: " << frame;
    EXPECT_EQ(engine.pendingPredictions.load(), 0);
    EXPECT_FALSE(engine.busy.load());
    EXPECT_NE(engine.status.load(), EngineStatus::Failed) << engine.errorText;
    EXPECT_EQ(engine.openCLKernel->isEnableGPU(), gpu);
}

} // namespace

TEST(PredictionStress, FramesAndRunsOnTheCpuPath)
{
    stress(false);
}

TEST(PredictionStress, FramesAndRunsOnTheGpuPreview)
{
    stress(true);
}
