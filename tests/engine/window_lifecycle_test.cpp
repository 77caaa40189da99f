// The engine's side of one editor window: Show, Close, LoadWindow and the
// title, headless where no window is needed and on the private display
// where one is.
#include "engine/ImGuiToast.h"
#include "engine/WindowFrameCounter.h"
#include "tests/support/private_display.h"
#include "tests/support/recording_engine.h"
#include "tests/support/test_support.h"
#include "tests/support/x11_windows.h"
#include "utils/settings_store.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

namespace x11 = testing_support::x11;
using testing_support::RecordingEngine;
using testing_support::ScopedEnv;

// Reads a setting back under the key made of the engine's section, an underscore and the name; the
// hosted-mode test relies on this finding what setToReg(section, name, ...) wrote. When present is
// given it receives whether the key was found, so an absent setting can be told from one stored as
// empty text.
std::string stored(const PhotoEngine& engine, const std::string& name, bool* present = nullptr)
{
    std::string value;
    const bool found = getFromPlist(engine.settingsSection + "_" + name, value);
    if (present)
        *present = found;
    return value;
}

// Show without a display: the window returns at once, the rest of Show runs.
class HeadlessShow : public ::testing::Test {
protected:
    // DISPLAY is held unset for as long as the fixture lives, which is what makes every Show in
    // these tests run without a window.
    ScopedEnv noDisplay{"DISPLAY", std::nullopt};
    RecordingEngine engine;
    EngineStatus show()
    {
        // Capture starts before Show and is always ended after it, so whatever Show prints about
        // the missing display is dropped rather than mixed into the test output.
        testing::internal::CaptureStderr();
        const EngineStatus status = engine.Show(false, true);
        testing::internal::GetCapturedStderr();
        return status;
    }
};

// Non-numbers, empty text and numbers beyond int32 bind -1, and a leading blank is accepted.
TEST_F(HeadlessShow, StandaloneModeBindsTheStoredResolutionChoice)
{
    struct Case {
        const char* storedText; // null: nothing stored
        int32_t choice;
    };
    // First with nothing stored: the default "0" is read (and written back).
    const std::vector<Case> cases = {{nullptr, 0}, {"2", 2},           {"0", 0}, {"", -1},
                                     {"abc", -1},  {"99999999999", -1}, {" 3", 3}};
    // Only standalone mode reads the setting; the hosted test below checks the opposite.
    engine.standaloneMode = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedText ? c.storedText : "(nothing stored)");
        // The null case writes nothing, so the first round sees an empty store; each later round
        // overwrites the value the round before left.
        if (c.storedText)
            setToReg(engine.settingsSection, "resolution", c.storedText);
        // 7 is none of the expected choices, so a Show that leaves ownResolution untouched fails
        // every case.
        engine.ownResolution = 7;
        // Running is restored each round because the previous Show ended with status Closed.
        engine.status = EngineStatus::Running;
        show();
        // For example "99999999999" is past the int32 range and binds -1, while " 3" binds 3.
        EXPECT_EQ(engine.ownResolution, c.choice);
    }
}

TEST_F(HeadlessShow, HostedModeNeitherReadsNorWritesTheResolutionSetting)
{
    // A section of its own, so a value that other tests stored under the default section cannot
    // make present come back true.
    engine.settingsSection = "Corvalle Hosted Test";
    engine.ownResolution = 3;
    show();
    // present starts true, so only a lookup that really reports absence passes.
    bool present = true;
    stored(engine, "resolution", &present);
    EXPECT_FALSE(present) << "hosted mode wrote the setting";
    // Written behind the engine's back: the second Show must not load it (ownResolution stays 3),
    // and Close must not overwrite it with 3 (it still reads "2").
    setToReg(engine.settingsSection, "resolution", "2");
    engine.status = EngineStatus::Running;
    show();
    EXPECT_EQ(engine.ownResolution, 3);
    engine.Close();
    EXPECT_EQ(stored(engine, "resolution"), "2");
}

// A status of Running turns into Closed; every other status listed comes back unchanged.
TEST_F(HeadlessShow, EndsClosedUnlessAVerdictWasGivenAndForgetsToastsAndTextureIds)
{
    const std::vector<std::pair<EngineStatus, EngineStatus>> verdicts = {
        {EngineStatus::Running, EngineStatus::Closed},   {EngineStatus::Applied, EngineStatus::Applied},
        {EngineStatus::Failed, EngineStatus::Failed},    {EngineStatus::Aborted, EngineStatus::Aborted},
        {EngineStatus::Closed, EngineStatus::Closed},
    };
    for (const auto& verdict : verdicts) {
        SCOPED_TRACE(int(verdict.first));
        engine.status = verdict.first;
        // Three toasts, so clearing only one of them would be caught.
        for (int i = 0; i < 3; ++i)
            engine.SetToast(5000, "pending", "title");
        // Ids a closed window's store no longer holds.
        void* stale = reinterpret_cast<void*>(uintptr_t(1) << 40);
        // Single textures and one slot of each texture array are filled, so Show has to clear the
        // arrays slot by slot as well.
        engine.headerTexture = engine.swapIconTexture = engine.deleteIconTexture = stale;
        engine.faceSizeIconTextures[3] = engine.handIconTextures[1] = engine.liveIconTextures[2] = stale;
        engine.presetIconTextures[0] = engine.displayTexture = engine.originalTexture = stale;
        engine.retiredTextures[0] = engine.retiredTextures[1] = stale;
        EXPECT_EQ(show(), verdict.second);
        EXPECT_TRUE(ImGui::NotificationsSnapshot().empty());
        for (void* id : {engine.headerTexture, engine.swapIconTexture, engine.deleteIconTexture,
                         engine.faceSizeIconTextures[3], engine.handIconTextures[1], engine.liveIconTextures[2],
                         engine.presetIconTextures[0], engine.displayTexture, engine.originalTexture,
                         engine.retiredTextures[0], engine.retiredTextures[1]})
            EXPECT_EQ(id, nullptr);
    }
}

TEST(WindowTitle, IsTheNameTheVersionABlankAndThePhotosFile)
{
    RecordingEngine engine;
    // The blank after the version stays even when no photo path is set.
    EXPECT_EQ(engine.GetTitle(), "Corvalle Window Test v.1.019 ");
    engine.currentPath = "/photos/portrait.jpg";
    EXPECT_EQ(engine.GetTitle(), "Corvalle Window Test v.1.019 /photos/portrait.jpg");
}

// Trace for 61: calls 1 to 59 see 61 to 119 and advance the counter; call 60 sees 120, a multiple
// of 60, runs the first save step and leaves the counter at 120.
TEST(WindowFrame, ASaveStepWaitsForTheNextMultipleOfSixtyThenRunsInEveryFrame)
{
    struct Case {
        uint8_t frameAtStart;
        int firstStepCall; // the LoadWindow call (from 1) that runs the first step
    };
    // 255 wraps to 0, a multiple of 60.
    for (const Case& c : {Case{61, 60}, Case{0, 1}, Case{250, 7}, Case{180, 1}, Case{179, 2}}) {
        SCOPED_TRACE(int(c.frameAtStart));
        RecordingEngine engine;
        // windowFrameCounter() hands out a shared 8-bit counter by reference, so each case sets
        // its own starting frame.
        windowFrameCounter() = c.frameAtStart;
        engine.saving = true;
        int call = 0;
        // 300 is more than a full wrap of 256 plus 60, so a step that should start always does so
        // before the bound, while a step that never starts ends the loop instead of hanging it.
        while (engine.updateSaveCalls == 0 && call < 300) {
            ++call;
            EXPECT_TRUE(engine.LoadWindow(640, 480));
        }
        EXPECT_EQ(call, c.firstStepCall);
        const uint8_t frame = windowFrameCounter();
        EXPECT_EQ(frame % 60, 0);
        for (int i = 0; i < 5; ++i)
            engine.LoadWindow(640, 480);
        // Six steps: the first one plus one in each of the five further calls.
        EXPECT_EQ(engine.updateSaveCalls, 6) << "one step per frame once started";
        // The counter stays where it is while saving runs.
        EXPECT_EQ(windowFrameCounter(), frame);
        engine.saving = false;
        engine.LoadWindow(640, 480);
        // frame + 1 is promoted to int; the cast compares it the way the 8-bit counter holds it.
        EXPECT_EQ(windowFrameCounter(), uint8_t(frame + 1));
        // Every LoadWindow draws the main window once, whether or not a save step runs.
        EXPECT_EQ(engine.mainWindowCalls, call + 6);
    }
}

// Only Running and Applying keep the window open; on the frame that ends it, busy is cleared and
// net processing is stopped once.
TEST(WindowFrame, EndsOnceTheStatusLeavesRunningAndApplying)
{
    for (EngineStatus status : {EngineStatus::Running, EngineStatus::Applying, EngineStatus::Applied,
                                EngineStatus::Closed, EngineStatus::Failed, EngineStatus::Aborted,
                                EngineStatus::Reloading}) {
        SCOPED_TRACE(int(status));
        RecordingEngine engine;
        engine.status = status;
        // busy is set beforehand, so its clearing on the closing frame can be seen.
        engine.busy = true;
        const bool open = status == EngineStatus::Running || status == EngineStatus::Applying;
        EXPECT_EQ(engine.LoadWindow(640, 480), open);
        // Even the closing frame draws the main window once.
        EXPECT_EQ(engine.mainWindowCalls, 1);
        EXPECT_EQ(engine.busy.load(), open);
        EXPECT_EQ(engine.stopNetProcessingCalls, open ? 0 : 1);
    }
}

// A prediction that goes on until the status tells it to stop, as a tiled
// prediction does between tiles; it gives up by itself only after a minute
// (a bound for a broken test), and says whether it was stopped.
class LongPredictionEngine : public RecordingEngine {
public:
    // Set once UpdateImage is running, so the test can wait until the prediction is inside its
    // loop.
    std::atomic<bool> started{false};
    // Set only when the loop saw a status other than Running or Applying, never when the minute
    // simply ran out.
    std::atomic<bool> stoppedByStatus{false};
    void UpdateImage(bool, ProgressCallback, bool) override
    {
        started = true;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < giveUp) {
            const EngineStatus now = status.load();
            // The same two statuses that keep LoadWindow open.
            if (now != EngineStatus::Running && now != EngineStatus::Applying) {
                stoppedByStatus = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

// If Close waited for the thread before marking the engine Closed, the loop would run for its
// whole minute and stoppedByStatus would stay false.
TEST(WindowClose, MarksTheEngineClosedBeforeItWaitsForThePrediction)
{
    for (EngineStatus running : {EngineStatus::Running, EngineStatus::Applying}) {
        SCOPED_TRACE(int(running));
        LongPredictionEngine engine;
        // Standalone mode with resolution 1, so Close's write of the setting can be checked at the
        // end.
        engine.standaloneMode = true;
        engine.ownResolution = 1;
        engine.status = running;
        engine.SetToast(5000, "pending", "");
        engine.StartNetProcessingInThread();
        // Waiting until started means Close meets a prediction that is already polling the status.
        while (!engine.started)
            std::this_thread::yield();
        engine.Close();
        EXPECT_TRUE(engine.stoppedByStatus) << "Close waited for the prediction to end by itself";
        // Close has joined the prediction thread before returning.
        EXPECT_FALSE(engine.netThread.joinable());
        EXPECT_EQ(engine.status.load(), EngineStatus::Closed);
        EXPECT_TRUE(ImGui::NotificationsSnapshot().empty());
        EXPECT_EQ(stored(engine, "resolution"), "1");
    }
}

// Applied, Failed and Aborted survive Close, while Running and Applying become Closed.
TEST(WindowClose, LeavesAVerdictAlreadyGiven)
{
    for (EngineStatus verdict : {EngineStatus::Applied, EngineStatus::Failed, EngineStatus::Aborted}) {
        RecordingEngine engine;
        engine.status = verdict;
        engine.Close();
        EXPECT_EQ(engine.status.load(), verdict);
    }
}

// Show with a real window on the private display.
class WindowShow : public ::testing::Test {
protected:
    // Checked in SetUp, so each test body runs only with the private display in place.
    void SetUp() override { CORVALLE_REQUIRE_PRIVATE_DISPLAY(); }
    RecordingEngine engine;
};

// A window manager's close request ends Show with Closed well before frame 200, one post-render
// runs per frame, and the textures, the device, the toasts and the ImGui context are all gone
// afterwards.
TEST_F(WindowShow, TheCloseButtonEndsTheWindowClosedAndEverythingOfItGoes)
{
    ASSERT_TRUE(engine.loadSolidPhoto(40, 30, 0.2f, 0.4f, 0.6f));
    void* textureDuringWindow = nullptr;
    engine.drawFrame = [&](RecordingEngine& e, int frame, int, int) {
        if (frame == 0)
            e.SetToast(36000000, "shown while the window runs", "");
        if (frame == 2) {
            // predictionLock guards displayTexture, which the prediction thread may swap.
            std::lock_guard<std::mutex> lock(e.predictionLock);
            textureDuringWindow = e.displayTexture;
        }
        if (frame == 2) {
            // The close button, as a window manager reports it.
            std::optional<x11::WindowId> window = x11::waitForWindow(e.GetTitle(), 60.0);
            ASSERT_TRUE(window);
            ASSERT_TRUE(x11::sendCloseRequest(*window));
        }
        // 200 is the same bound checked after Show, so a lost request fails on the counts instead
        // of hanging the test.
        if (frame == 200)
            e.status = EngineStatus::Aborted; // the request never arrived
    };
    EXPECT_EQ(engine.Show(false, true), EngineStatus::Closed);
    EXPECT_LT(engine.mainWindowCalls, 200);
    // Post-render runs after each frame, the last one included.
    EXPECT_EQ(engine.postWindowRenderCalls, engine.mainWindowCalls);
    EXPECT_NE(textureDuringWindow, nullptr);
    EXPECT_EQ(engine.displayTexture, nullptr);
    EXPECT_EQ(engine.originalTexture, nullptr);
    EXPECT_EQ(engine.metalDevice, nullptr);
    EXPECT_TRUE(ImGui::NotificationsSnapshot().empty());
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
}

TEST_F(WindowShow, ASecondWindowOfTheSameEnginePreparesEverythingAgain)
{
    ASSERT_TRUE(engine.loadSolidPhoto(40, 30, 0.2f, 0.4f, 0.6f));
    std::vector<void*> textures;
    std::vector<int> firstFrameCounts;
    engine.drawFrame = [&](RecordingEngine& e, int frame, int, int) {
        // Frame 0 and frame endAtFrame are both recorded, so the frame that ends the window is
        // drawn too.
        if (frame == 0 || frame == e.endAtFrame) {
            std::lock_guard<std::mutex> lock(e.predictionLock);
            textures.push_back(e.displayTexture);
            firstFrameCounts.push_back(ImGui::GetFrameCount());
        }
    };
    engine.endAtFrame = 2;
    EXPECT_EQ(engine.Show(false, true), EngineStatus::Applied);
    // The first window left the status Applied; without this reset the second Show would end at
    // once.
    engine.status = EngineStatus::Running;
    // Frame numbers carry on across windows: the second window's first frame is numbered
    // mainWindowCalls, and it ends two frames later.
    engine.endAtFrame = engine.mainWindowCalls + 2;
    textures.push_back(nullptr); // separates the windows
    // first captures the frame count at this point, not when the lambda runs.
    engine.drawFrame = [&, first = engine.mainWindowCalls](RecordingEngine& e, int frame, int, int) {
        if (frame == first) {
            std::lock_guard<std::mutex> lock(e.predictionLock);
            textures.push_back(e.displayTexture);
            firstFrameCounts.push_back(ImGui::GetFrameCount());
        }
    };
    EXPECT_EQ(engine.Show(false, true), EngineStatus::Applied);
    EXPECT_EQ(engine.prepareResourcesCalls, 2);
    ASSERT_EQ(textures.size(), 4u);
    EXPECT_NE(textures[0], nullptr);
    EXPECT_NE(textures[3], nullptr);
    // textures[1] is the first window's last frame and textures[2] the separator, so [3] is the
    // second window's first frame.
    EXPECT_NE(textures[3], textures[0]) << "the second window reused the first's texture id";
    ASSERT_EQ(firstFrameCounts.size(), 3u);
    EXPECT_EQ(firstFrameCounts[0], 1);
    // ImGui::GetFrameCount is 1 on the first frame of a new context; index 2 is the second
    // window's first frame.
    EXPECT_EQ(firstFrameCounts[2], 1) << "the second window's context is not fresh";
}

TEST_F(WindowShow, AFailingFrameStillEndsTheWindowAndItsThreadsBeforeTheErrorLeaves)
{
    ASSERT_TRUE(engine.loadSolidPhoto(40, 30, 0.2f, 0.4f, 0.6f));
    engine.drawFrame = [](RecordingEngine& e, int frame, int, int) {
        if (frame == 1) {
            // The toast is queued right before the throw, so its clearing is checked on the error
            // path too.
            e.SetToast(5000, "pending", "");
            throw std::runtime_error("a screen failed");
        }
    };
    EXPECT_THROW(engine.Show(false, true), std::runtime_error);
    EXPECT_FALSE(engine.netThread.joinable());
    EXPECT_TRUE(ImGui::NotificationsSnapshot().empty());
    EXPECT_EQ(engine.displayTexture, nullptr);
    EXPECT_EQ(engine.metalDevice, nullptr);
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    // And a window opens again afterwards.
    engine.drawFrame = nullptr;
    // Frame numbering continues from the failed window, so this ends one frame after it begins.
    engine.endAtFrame = engine.mainWindowCalls + 1;
    EXPECT_EQ(engine.Show(false, true), EngineStatus::Applied);
}

} // namespace
