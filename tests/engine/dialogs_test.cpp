// The progress window, the resolution question and the feedback dialog in
// headless frames: when the progress modal opens and closes, what it offers
// in each state, its Cancel in hosted and in standalone mode, the answers
// that keep or reset the list's entries, and the dialogs in a shrunk
// window. (Cancel and the face-size change during a real list run:
// list_dialogs_test.cpp.)
#include "tests/engine/editor_harness.h"
#include "tests/engine/image_list_support.h"
#include "tests/support/test_support.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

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

// The editor window and the display it fills at another size.
void resize(EditorHarness& editor, int width, int height)
{
    editor.windowWidth = width;
    editor.windowHeight = height;
    editor.ui.setDisplaySize(ImVec2(float(width), float(height)));
}

// The popup window `name` if the last frame drew it, or null.
const ImGuiWindow* shownPopup(EditorHarness& editor, const char* name)
{
    editor.ui.io();
    const ImGuiWindow* popup = ImGui::FindWindowByName(name);
    return popup && popup->Active ? popup : nullptr;
}

void expectInsideTheDisplay(const ImGuiWindow* popup, int width, int height)
{
    EXPECT_GE(popup->Pos.x, 0.0f);
    EXPECT_GE(popup->Pos.y, 0.0f);
    EXPECT_LE(popup->Pos.x + popup->Size.x, float(width));
    EXPECT_LE(popup->Pos.y + popup->Size.y, float(height));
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
        testing_support::TempDir folder;
        if (c.batchState != 0) {
            ASSERT_NO_FATAL_FAILURE(engine_test::listFiles(editor.engine, folder.path(), {0}));
        }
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

TEST(ResolutionQuestion, StartOverAgainResetsTheEntriesAndResumeKeepsThem)
{
    for (const bool startOver : {true, false}) {
        SCOPED_TRACE(startOver ? "start over" : "resume");
        EditorHarness editor(true, 0, 0);
        testing_support::TempDir folder;
        ASSERT_NO_FATAL_FAILURE(engine_test::listFiles(editor.engine, folder.path(), {4, 3, 0}));
        editor.engine.batchState = 3;
        editor.engine.resolutionChangePending = true;
        editor.frames(3);
        ASSERT_EQ(editor.engine.batchState, 4);
        ASSERT_TRUE(editor.click(startOver ? " Start over again " : " Resume "));
        editor.frames(2);
        EXPECT_FALSE(editor.ui.drew(" Start over again "));
        const int expected[] = {startOver ? 0 : 4, startOver ? 0 : 3, 0};
        std::lock_guard<std::mutex> lock(editor.engine.imageList.lock);
        ASSERT_EQ(editor.engine.batchImages.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(editor.engine.batchImages[i].state, expected[i]) << i;
    }
}

// The "Not happy?" dialog cannot be moved: a window shrunk under it keeps it
// whole in view, its Close within reach; Escape closes it as well, and does
// nothing else.
TEST(FeedbackDialog, AShrunkWindowKeepsItInViewAndCloseOrEscapeClosesIt)
{
    struct Case {
        int openWidth, openHeight;
        int width, height;
        bool escape;
    };
    const Case cases[] = {
        {1280, 860, 960, 600, false},
        {1600, 1000, 960, 600, false},
        {1600, 1000, 960, 600, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.openWidth << " x " << c.openHeight << " to " << c.width << " x "
                                        << c.height << (c.escape ? ", Escape" : ", Close"));
        EditorHarness editor;
        const char* const name = editor.engine.feedbackLabel.c_str();
        resize(editor, c.openWidth, c.openHeight);
        editor.frames(2);
        ASSERT_TRUE(editor.click(" Not happy? "));
        editor.frames(2);
        ASSERT_NE(shownPopup(editor, name), nullptr);

        resize(editor, c.width, c.height);
        editor.frames(2);
        const ImGuiWindow* dialog = shownPopup(editor, name);
        ASSERT_NE(dialog, nullptr);
        expectInsideTheDisplay(dialog, c.width, c.height);

        if (c.escape) {
            editor.ui.setKey(GLFW_KEY_ESCAPE, true);
            editor.frame();
            editor.ui.setKey(GLFW_KEY_ESCAPE, false);
        } else {
            ASSERT_TRUE(editor.click("  Close  "));
        }
        editor.frames(2);
        EXPECT_EQ(shownPopup(editor, name), nullptr);
        EXPECT_EQ(editor.engine.status.load(), EngineStatus::Running);
        EXPECT_NE(editor.engine.imageHandler.image.data, nullptr);
    }
}

// While the "Not happy?" dialog is open the keys are its own: Enter applied
// the retouch and ended the window behind it, and the editor's shortcuts
// picked tools or cleared the mask unseen under it.
TEST(FeedbackDialog, KeysWhileItIsOpenAreTheDialogsNotTheEditors)
{
    struct Case {
        const char* name;
        int key;
        bool ctrl;
    };
    const Case cases[] = {{"Enter", GLFW_KEY_ENTER, false}, {"Ctrl + E", GLFW_KEY_E, true},
                          {"Ctrl + B", GLFW_KEY_B, true},   {"B", GLFW_KEY_B, false},
                          {"E", GLFW_KEY_E, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorHarness editor;
        editor.engine.resultReady = true;
        const char* const name = editor.engine.feedbackLabel.c_str();
        editor.frames(2);
        ASSERT_TRUE(editor.click(" Not happy? "));
        editor.frames(2);
        ASSERT_NE(shownPopup(editor, name), nullptr);
        const size_t pixels = size_t(editor.engine.imageHandler.image.pixelCount());
        const std::vector<uint8_t> mask(editor.engine.mask.get(), editor.engine.mask.get() + pixels);
        const int32_t tool = editor.engine.tool;

        editor.ui.setCtrl(c.ctrl);
        editor.ui.setKey(c.key, true);
        editor.frames(3);
        editor.ui.setKey(c.key, false);
        editor.ui.setCtrl(false);
        editor.frames(2);
        EXPECT_NE(shownPopup(editor, name), nullptr);
        EXPECT_EQ(editor.engine.status.load(), EngineStatus::Running);
        EXPECT_EQ(editor.engine.tool, tool);
        EXPECT_EQ(std::vector<uint8_t>(editor.engine.mask.get(), editor.engine.mask.get() + pixels), mask);

        // Closed, the keys are the editor's again.
        editor.ui.setKey(GLFW_KEY_ESCAPE, true);
        editor.frame();
        editor.ui.setKey(GLFW_KEY_ESCAPE, false);
        editor.frames(2);
        ASSERT_EQ(shownPopup(editor, name), nullptr);
        editor.ui.setKey(GLFW_KEY_ENTER, true);
        editor.frame();
        editor.ui.setKey(GLFW_KEY_ENTER, false);
        editor.frames(2);
        EXPECT_EQ(editor.engine.status.load(), EngineStatus::Applied);
    }
}

// The editor's other modals cannot be moved either and can stay open while
// the window changes size (a long run, a question waiting for its answer):
// each stays centred in the window, whole in view.
TEST(EditorModals, StayCentredInAResizedWindow)
{
    enum class Modal { Progress, Apply, Question };
    struct Case {
        Modal modal;
        const char* name;
    };
    const Case cases[] = {
        {Modal::Progress, "###progress"},
        {Modal::Apply, "ProgressApply"},
        {Modal::Question, "Resolution Was Changed"},
    };
    struct Size {
        int width, height;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorHarness editor(c.modal == Modal::Question, c.modal == Modal::Question ? 0 : 64, 48);
        testing_support::TempDir folder;
        resize(editor, 1600, 1000);
        switch (c.modal) {
        case Modal::Progress:
            showProgress(editor);
            break;
        case Modal::Apply:
            // A prediction still to come keeps the apply modal up.
            editor.engine.pendingPredictions = 1;
            editor.engine.status = EngineStatus::Applying;
            editor.frames(3);
            break;
        case Modal::Question:
            ASSERT_NO_FATAL_FAILURE(engine_test::listFiles(editor.engine, folder.path(), {4, 3}));
            editor.engine.batchState = 3;
            editor.engine.resolutionChangePending = true;
            editor.frames(3);
            break;
        }
        ASSERT_NE(shownPopup(editor, c.name), nullptr);
        for (const Size size : {Size{960, 600}, Size{1280, 860}}) {
            SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
            resize(editor, size.width, size.height);
            editor.frames(2);
            const ImGuiWindow* modal = shownPopup(editor, c.name);
            ASSERT_NE(modal, nullptr);
            expectInsideTheDisplay(modal, size.width, size.height);
            EXPECT_NEAR(modal->Pos.x + modal->Size.x / 2.0f, float(size.width) / 2.0f, 1.0f);
            EXPECT_NEAR(modal->Pos.y + modal->Size.y / 2.0f, float(size.height) / 2.0f, 1.0f);
        }
        editor.engine.pendingPredictions = 0;
        editor.engine.status = EngineStatus::Running;
        editor.engine.busy = false;
    }
}
