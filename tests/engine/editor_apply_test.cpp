// Apply in hosted mode with the real prediction on PoCL, in headless frames:
// Apply while the prediction runs waits for its result; a prediction that
// ends without one returns the editor to Running with the error shown; a
// result of an earlier photo or model never passes for the current one.
#include "AILayers/AILayers.h"
#include "engine/ImGuiToast.h"
#include "tests/engine/bundle_models.h"
#include "tests/engine/headless_ui.h"
#include "tests/engine/hooked_creator.h"
#include "tests/engine/test_images.h"
#include "tests/support/memory_texture_store.h"
#include "utils/settings_store.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using engine_test::BundleModel;
using engine_test::Gate;
using engine_test::HeadlessUi;
using engine_test::HookedCreator;

namespace {

class EditorApply : public ::testing::Test {
protected:
    void SetUp() override
    {
        setToReg("Corvalle Mirevo", "DISABLE_GPU", "1");
        testing_support::MemoryTextureStore::reset();
        ImGui::RemoveAllNotifications();
        ASSERT_TRUE(engine_test::loadNetworks(engine, retouch.name(), faceSize.name()));
        engine.metalDevice = &device;
    }
    void TearDown() override
    {
        release.open();
        engine.StopNetProcessing();
        ImGui::RemoveAllNotifications();
    }

    void load(int width, int height)
    {
        ASSERT_TRUE(engine.LoadTexture(engine_test::newGradientPhoto(width, height), width, height, 3));
    }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            ui.bareFrame([&] { engine.LoadMainWindow(1280, 800); });
    }
    void pressEnter()
    {
        ui.setKey(GLFW_KEY_ENTER, true);
        frames(1);
        ui.setKey(GLFW_KEY_ENTER, false);
    }
    // Holds the next run before its prediction until `release` opens; with
    // `fail`, its network is unloaded first, so the run ends without a result.
    void holdNextRun(bool fail)
    {
        engine.beforeRun = [this, fail](HookedCreator& self) {
            reached.open();
            release.wait();
            if (fail)
                self.aiLayers[0]->deallocateModel();
        };
    }
    bool toastSays(const std::string& start)
    {
        for (const ImGuiToast& toast : ImGui::NotificationsSnapshot())
            if (std::string(toast.content).rfind(start, 0) == 0)
                return true;
        return false;
    }

    BundleModel retouch{"retouch", engine_test::linearRetouchModel(0.2f, 0.1f, -0.3f, 0.05f)};
    BundleModel faceSize{"facesize", engine_test::constantFaceSizeModel(0.3f)};
    HookedCreator engine;
    HeadlessUi ui;
    Gate reached;
    Gate release;
    int device = 0;
};

} // namespace

TEST_F(EditorApply, ApplyWhilePredictingStaysApplyingUntilTheResultIsReady)
{
    load(1400, 700);
    holdNextRun(false);
    engine.PrepareImage();
    ASSERT_TRUE(reached.wait());
    frames(3);
    EXPECT_EQ(ui.count(" Cancel "), 2) << "the progress window reports the running prediction";

    pressEnter();
    EXPECT_EQ(engine.status.load(), EngineStatus::Applying);
    frames(5);
    EXPECT_EQ(engine.status.load(), EngineStatus::Applying);

    release.open();
    engine.StopNetProcessing();
    ASSERT_TRUE(engine.resultReady.load()) << engine.errorText;
    frames(1);
    EXPECT_EQ(engine.status.load(), EngineStatus::Applied);
    EXPECT_FALSE(toastSays("Failed"));
}

TEST_F(EditorApply, APredictionThatEndsWithoutAResultAfterApplyReturnsToRunningWithTheError)
{
    load(40, 30);
    holdNextRun(true);
    engine.PrepareImage();
    ASSERT_TRUE(reached.wait());
    frames(3);
    pressEnter();
    frames(3);
    ASSERT_EQ(engine.status.load(), EngineStatus::Applying);

    release.open();
    engine.StopNetProcessing();
    frames(4);
    EXPECT_EQ(engine.status.load(), EngineStatus::Running);
    EXPECT_TRUE(toastSays("Failed to process image: ")) << engine.errorText;
    EXPECT_FALSE(ui.drew("Processing in progress...")) << "the apply modal closed";
    EXPECT_TRUE(ui.drew(" Apply ")) << "the editor is back";
}

TEST_F(EditorApply, AnApplyGivenBeforeAnotherFaceSizeInTheProgressWindowAppliesTheNewPrediction)
{
    // 3000 x 1000: half-length portraits predict at full size, close-ups
    // (the estimate, so " Auto ") at half size, so the change predicts anew.
    int choice = 2;
    engine.SetResolution(choice);
    load(3000, 1000);
    Gate held;
    // The first run waits at its first tile until the reload stops it.
    engine.onTile = [&](float percent) {
        if (engine.runs.load() != 1 || percent != 0.0f)
            return;
        held.open();
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        for (EngineStatus s = engine.status.load();
             (s == EngineStatus::Running || s == EngineStatus::Applying) && std::chrono::steady_clock::now() < giveUp;
             s = engine.status.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    engine.PrepareImage();
    ASSERT_TRUE(held.wait());
    const int firstK = engine.netDownscaleK;
    frames(3);
    ASSERT_EQ(ui.count(" Cancel "), 2) << "the progress window reports the running prediction";

    pressEnter();
    ASSERT_EQ(engine.status.load(), EngineStatus::Applying);
    // The progress window's " Auto " lies over the editor's.
    ASSERT_TRUE(ui.bareClickOn(" Auto ", [&] { engine.LoadMainWindow(1280, 800); }));
    EXPECT_EQ(choice, 0);
    EXPECT_NE(engine.netDownscaleK, firstK) << "the new face size predicts at another scale";
    EXPECT_EQ(engine.status.load(), EngineStatus::Applying) << "the reload kept the user's Apply";

    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (engine.status.load() == EngineStatus::Applying && std::chrono::steady_clock::now() < giveUp)
        frames(1);
    EXPECT_EQ(engine.status.load(), EngineStatus::Applied) << engine.errorText;
    EXPECT_EQ(engine.runs.load(), 2);
    EXPECT_EQ(engine.completedRuns.load(), 1) << "only the new prediction was made and drawn";
    EXPECT_TRUE(engine.resultReady.load());
    EXPECT_FALSE(toastSays("Failed"));
}

TEST_F(EditorApply, AnEarlierPhotosOrModelsResultNeverPassesForTheCurrentOne)
{
    load(40, 30);
    engine.PrepareImage();
    engine.StopNetProcessing();
    ASSERT_TRUE(engine.resultReady.load()) << engine.errorText;

    // A model loaded anew drops the result.
    engine.modelLoadPending = 1;
    ASSERT_TRUE(engine.LoadModel(ModelSystem::OpenCL, true));
    EXPECT_FALSE(engine.resultReady.load());
    engine.PrepareImage();
    engine.StopNetProcessing();
    ASSERT_TRUE(engine.resultReady.load());

    // The next photo's prediction fails: Apply must not end the window on
    // the first photo's result.
    engine.ClearImageData();
    EXPECT_FALSE(engine.resultReady.load());
    load(50, 20);
    EXPECT_FALSE(engine.resultReady.load());
    holdNextRun(true);
    release.open();
    engine.PrepareImage();
    engine.StopNetProcessing();
    frames(2);
    pressEnter();
    frames(3);
    EXPECT_EQ(engine.status.load(), EngineStatus::Running);
    EXPECT_TRUE(toastSays("Failed to process image: ")) << engine.errorText;
}
