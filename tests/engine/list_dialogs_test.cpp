// The progress window during a real list run (the product's engine in
// standalone mode, test networks, a run held at its first tile), in headless
// frames of the main window: its Cancel stops the run within a tile and
// leaves the list resumable, a waiting error shows only afterwards, and a
// face-size change stops the run before the question is asked, whose
// " Cancel the change " brings the earlier choice back. Cancel during one
// photo's prediction aborts it before waiting for its thread.
#include "engine/ImGuiToast.h"
#include "tests/engine/bundle_models.h"
#include "tests/engine/headless_ui.h"
#include "tests/engine/hooked_creator.h"
#include "tests/engine/image_list_support.h"
#include "tests/support/memory_texture_store.h"
#include "tests/support/test_support.h"
#include "utils/settings_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

using engine_test::BundleModel;
using engine_test::HeadlessUi;
using engine_test::HookedCreator;

namespace {

class ListDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::MemoryTextureStore::reset();
        ImGui::RemoveAllNotifications();
        setToReg("Corvalle Mirevo", "DISABLE_GPU", "1");
        engine.standaloneMode = true;
        ASSERT_TRUE(engine_test::loadNetworks(engine, retouch.name(), faceSize.name()));
        engine.metalDevice = engine_test::kFakeDevice;
        engine.SetResolution(hostChoice);
        // The list's computation waits at its first tile until the status
        // leaves Running: the state in which the window stops it.
        engine.onTile = [this](float percent) {
            if (percent != 0.0f || !holding)
                return;
            held = true;
            engine_test::waitWhileRunning(engine.status);
            releasedByStatus = engine.status.load() != EngineStatus::Running;
        };
    }
    void TearDown() override
    {
        holding = false;
        // The run calls this object's UpdateImage: it ends before the object.
        engine.ClearBatching();
        ImGui::RemoveAllNotifications();
    }

    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            ui.bareFrame([&] { engine.LoadMainWindow(1280, 800); });
    }
    bool framesUntil(const std::function<bool()>& done)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done() && std::chrono::steady_clock::now() < giveUp)
            frames(1);
        return done();
    }
    bool click(const std::string& text)
    {
        return ui.bareClickOn(text, [&] { engine.LoadMainWindow(1280, 800); });
    }
    // Two photos listed with their thumbnails, the run started and held at
    // its first photo's first tile, the progress window shown.
    void startHeldRun()
    {
        for (const char* name : {"a.png", "b.png"}) {
            ASSERT_TRUE(engine_test::writeSolidImage(folder.file(name), 64, 48, 180, 120, 30));
            engine.AddImageToListFiles(folder.file(name));
        }
        engine.LoadBatching();
        ASSERT_TRUE(framesUntil([&] {
            return engine.batchState == 2 && !engine.batchImages.empty() && engine_test::everyThumbnailMade(engine);
        }));
        holding = true;
        engine.startListProcessing();
        ASSERT_TRUE(framesUntil([&] { return held.load(); }));
        frames(3);
        ASSERT_EQ(engine.batchState, 3);
        ASSERT_EQ(ui.count(" Cancel "), 2) << "the progress window's Cancel over the editor's, which shows the run's photo";
    }
    std::vector<int> entryStates() { return engine_test::entryStates(engine); }

    BundleModel retouch{"retouch", engine_test::linearRetouchModel(0.2f, 0.1f, -0.3f, 0.05f)};
    BundleModel faceSize{"facesize", engine_test::constantFaceSizeModel(0.2f)};
    testing_support::TempDir folder;
    HeadlessUi ui;
    int hostChoice = 2;
    HookedCreator engine;
    std::atomic<bool> holding{false};
    std::atomic<bool> held{false};
    // The held run let go because the status left Running (not after the
    // hold's minute).
    std::atomic<bool> releasedByStatus{false};
};

} // namespace

TEST_F(ListDialogs, CancelStopsTheRunWithinATileAndTheListCanBeResumedThenTheWaitingErrorShows)
{
    ASSERT_NO_FATAL_FAILURE(startHeldRun());
    {
        std::lock_guard<std::mutex> lock(engine.predictionLock);
        engine.errorFlag = true;
        engine.errorText = "Not enough memory RAM!";
    }
    frames(2);
    EXPECT_TRUE(ImGui::NotificationsSnapshot().empty()) << "errors wait while the list is processed";

    testing::internal::CaptureStdout();
    ASSERT_TRUE(click(" Cancel "));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cancel\n");
    // The held computation only let go once the status left Running, and
    // Running came back only after the join.
    EXPECT_FALSE(engine.batchThread.joinable());
    EXPECT_EQ(engine.status.load(), EngineStatus::Running);
    EXPECT_EQ(engine.batchState, 4);
    EXPECT_EQ(entryStates(), (std::vector<int>{0, 0}));
    EXPECT_FALSE(engine.busy.load());

    frames(3);
    EXPECT_TRUE(ui.drew(" Resume ")) << "the start screen offers to resume";
    const std::vector<ImGuiToast> toasts = ImGui::NotificationsSnapshot();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_STREQ(toasts[0].content, "Not enough memory RAM!");
}

TEST_F(ListDialogs, AFaceSizeChangeStopsTheRunBeforeTheQuestionAndCancelTheChangeKeepsTheEarlierChoice)
{
    ASSERT_NO_FATAL_FAILURE(startHeldRun());
    // The progress window's " Auto " lies over the editor's.
    ASSERT_TRUE(click(" Auto "));
    EXPECT_EQ(hostChoice, 0) << "the choice reaches the caller's variable";
    frames(3);
    EXPECT_FALSE(engine.batchThread.joinable()) << "the run was stopped and joined";
    EXPECT_EQ(engine.status.load(), EngineStatus::Running);
    EXPECT_EQ(engine.batchState, 4);
    EXPECT_EQ(entryStates(), (std::vector<int>{0, 0}));
    ASSERT_TRUE(ui.drew(" Start over again "));

    ASSERT_TRUE(click(" Cancel the change "));
    frames(2);
    EXPECT_FALSE(ui.drew(" Start over again "));
    EXPECT_EQ(*engine.resolutionRef, 2) << "the choice from before the change";
    EXPECT_EQ(engine.resolutionRef, &engine.previousResolution);
    *engine.resolutionRef = 3;
    EXPECT_EQ(hostChoice, 0) << "later changes no longer reach the caller's variable";
}

TEST_F(ListDialogs, CancelOfOnePhotoAbortsItsPredictionBeforeWaitingForIt)
{
    // One photo open in the standalone editor, its prediction held at its
    // first tile, the progress window shown over the editor.
    const std::string photo = folder.file("portrait.png");
    ASSERT_TRUE(engine_test::writeSolidImage(photo, 64, 48, 180, 120, 30));
    holding = true;
    engine.LoadImageFromFile(photo);
    ASSERT_TRUE(framesUntil([&] { return held.load(); }));
    frames(3);
    ASSERT_EQ(engine.batchState, 0);
    ASSERT_EQ(ui.count(" Cancel "), 2) << "the progress window's Cancel over the editor's";

    testing::internal::CaptureStdout();
    ASSERT_TRUE(click(" Cancel "));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cancel\n");
    // Aborted came before the join: the held run saw it and stopped there,
    // rather than being waited for to its end.
    EXPECT_TRUE(releasedByStatus.load()) << "Cancel waited for the prediction before aborting it";
    EXPECT_EQ(engine.completedRuns.load(), 0) << "the prediction ran to its end";
    const std::vector<float> percents = engine.percents();
    EXPECT_EQ(std::count(percents.begin(), percents.end(), 100.0f), 0);
    EXPECT_FALSE(engine.netThread.joinable());
    EXPECT_EQ(engine.status.load(), EngineStatus::Running);
    EXPECT_EQ(engine.imageHandler.image.data, nullptr) << "the start screen again";
    EXPECT_FALSE(engine.busy.load());
}
