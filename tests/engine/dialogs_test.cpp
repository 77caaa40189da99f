// The progress window and the resolution question in headless frames: when
// the progress modal opens and closes, what it offers in each state, its
// Cancel in hosted mode, standalone mode and during list processing, and the
// three answers to a face-size change during list processing.
#include "tests/engine/editor_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using engine_test::EditorHarness;

namespace {

// Shows the progress modal: `busy` set, three frames (opened, sized while
// hidden, drawn).
void showProgress(EditorHarness& editor)
{
    editor.engine.busy = true;
    editor.engine.progress = 0.5f;
    editor.frames(3);
}

BatchImage entry(const std::string& name, int state)
{
    BatchImage image;
    image.path = "/photos/" + name;
    image.name = name;
    image.state = state;
    return image;
}

} // namespace

TEST(ProgressWindow, OpensWhileBusyAndClosesItselfAfter)
{
    EditorHarness editor;
    editor.engine.statusText = "Saving.. 100% done";
    showProgress(editor);
    EXPECT_TRUE(editor.ui.drew("Saving.. 100% done")) << "the status line, as plain text";
    EXPECT_FALSE(editor.ui.drew("50%")) << "no text over the bar";

    editor.engine.busy = false;
    editor.frames(2);
    EXPECT_FALSE(editor.ui.drew("Saving.."));
    EXPECT_EQ(editor.engine.status.load(), EngineStatus::Running);
}

TEST(ProgressWindow, OffersTheSelectorAndCancelByState)
{
    struct Case {
        int batchState;
        bool saving;
        bool selector;
        bool cancel;
    };
    const Case cases[] = {
        {0, false, true, true}, {1, false, false, false}, {3, false, true, true}, {0, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.batchState << (c.saving ? ", saving" : ""));
        EditorHarness editor;
        editor.engine.batchState = c.batchState;
        editor.engine.saving = c.saving;
        editor.engine.statusText = "Working";
        showProgress(editor);
        ASSERT_TRUE(editor.ui.drew("Working"));
        // The editor beneath the modal has a selector and a Cancel of its own.
        EXPECT_EQ(editor.ui.count(" Auto "), 1 + int(c.selector));
        EXPECT_EQ(editor.ui.count(" Cancel "), 1 + int(c.cancel));
        if (c.saving) {
            testing::internal::CaptureStdout();
            ASSERT_TRUE(editor.click(" Cancel "));
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cancel\n");
            EXPECT_FALSE(editor.engine.saving);
            EXPECT_EQ(editor.engine.saveStep, -1);
        }
    }
}

TEST(ProgressWindow, CancelClosesTheHostedWindowAndLeavesTheStandaloneOneOnItsStartScreen)
{
    for (const bool standalone : {false, true}) {
        SCOPED_TRACE(standalone ? "standalone" : "hosted");
        EditorHarness editor(standalone);
        editor.engine.SetToast(36000000, "one", "");
        editor.engine.SetToast(36000000, "two", "");
        showProgress(editor);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(editor.click(" Cancel "));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cancel\n");
        EXPECT_TRUE(ImGui::NotificationsSnapshot().empty());
        if (standalone) {
            EXPECT_EQ(editor.engine.status.load(), EngineStatus::Running);
            EXPECT_EQ(editor.engine.imageHandler.image.data, nullptr);
        } else {
            EXPECT_EQ(editor.engine.status.load(), EngineStatus::Closed);
            EXPECT_NE(editor.engine.imageHandler.image.data, nullptr);
        }
    }
}

TEST(ProgressWindow, CancelDuringListProcessingKeepsAbortedUntilTheListStoppedThenItCanBeResumed)
{
    EditorHarness editor(true, 0, 0);
    editor.engine.batchState = 3;
    showProgress(editor);
    std::atomic<bool> sawAborted{false};
    std::atomic<int> statusAtEnd{-1};
    // Stands in for the list processing: it runs until Cancel's Aborted
    // reaches it, and finishes a while later.
    editor.engine.batchThread = std::thread([&] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (editor.engine.status.load() != EngineStatus::Aborted && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawAborted = editor.engine.status.load() == EngineStatus::Aborted;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        statusAtEnd = int(editor.engine.status.load());
    });
    testing::internal::CaptureStdout();
    ASSERT_TRUE(editor.click(" Cancel "));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(editor.engine.batchThread.joinable());
    EXPECT_TRUE(sawAborted.load());
    EXPECT_EQ(statusAtEnd.load(), int(EngineStatus::Aborted)) << "Aborted until the thread ended";
    EXPECT_EQ(editor.engine.status.load(), EngineStatus::Running);
    EXPECT_EQ(editor.engine.batchState, 4);
}

TEST(ResolutionQuestion, AChangeDuringListProcessingStopsTheListThenAsks)
{
    EditorHarness editor(true, 0, 0);
    int hostChoice = 2;
    editor.engine.SetResolution(hostChoice);
    // A model revision waiting to load makes any click a change to act on.
    editor.engine.modelRevision = 1;
    editor.engine.modelLoadPending = 0;
    editor.engine.batchState = 3;
    showProgress(editor);
    std::atomic<int> stateAtEnd{-1};
    editor.engine.batchThread = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        stateAtEnd = editor.engine.batchState;
    });

    ASSERT_TRUE(editor.click(" Auto "));
    EXPECT_EQ(hostChoice, 0);
    editor.frames(3);
    EXPECT_FALSE(editor.engine.batchThread.joinable());
    EXPECT_EQ(stateAtEnd.load(), 3) << "the list's thread ended before the state moved on";
    EXPECT_EQ(editor.engine.batchState, 4);
    ASSERT_TRUE(editor.ui.drew(" Cancel the change "));
    EXPECT_FALSE(editor.ui.drew("Working")) << "the progress window closed";

    ASSERT_TRUE(editor.click(" Cancel the change "));
    EXPECT_EQ(*editor.engine.resolutionRef, 2) << "the choice from before the change";
    EXPECT_EQ(editor.engine.resolutionRef, &editor.engine.previousResolution);
    editor.frames(2);
    EXPECT_EQ(*editor.engine.resolutionRef, 2) << "the selector's frames keep it";
    EXPECT_FALSE(editor.ui.drew(" Start over again "));
    *editor.engine.resolutionRef = 3;
    EXPECT_EQ(hostChoice, 0) << "later changes no longer reach the caller's variable";
}

TEST(ResolutionQuestion, StartOverAgainResetsTheEntriesAndResumeKeepsThem)
{
    for (const bool startOver : {true, false}) {
        SCOPED_TRACE(startOver ? "start over" : "resume");
        EditorHarness editor(true, 0, 0);
        editor.engine.batchImages = {entry("a.jpg", 4), entry("b.jpg", 3), entry("c.jpg", 0)};
        editor.engine.batchState = 3;
        editor.engine.resolutionChangePending = true;
        editor.frames(3);
        ASSERT_EQ(editor.engine.batchState, 4);
        ASSERT_TRUE(editor.click(startOver ? " Start over again " : " Resume "));
        editor.frames(2);
        EXPECT_FALSE(editor.ui.drew(" Start over again "));
        const int expected[] = {startOver ? 0 : 4, startOver ? 0 : 3, 0};
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(editor.engine.batchImages[i].state, expected[i]) << i;
        editor.engine.batchImages.clear();
    }
}
