// The main window and the editor screen in headless frames: the strength
// slider, Space and "Original", the zoom row, Cancel, the pending error, the
// start screens of the list states and the offer of the brush tools.
#include "tests/engine/editor_harness.h"
#include "tests/engine/image_list_support.h"
#include "tests/support/private_locale.h"
#include "tests/support/test_support.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

using engine_test::EditorHarness;

namespace {

size_t toastCount()
{
    return ImGui::NotificationsSnapshot().size();
}

// Ctrl + click turns the strength slider into a text field; true when it did.
bool openStrengthTextField(EditorHarness& editor)
{
    editor.ui.useKeyboardNavigation();
    editor.frame();
    editor.ui.setCtrl(true);
    const bool clicked = editor.click("Blend: 100");
    editor.ui.setCtrl(false);
    editor.frame();
    return clicked && ImGui::GetIO().WantTextInput;
}

void pressEnter(EditorHarness& editor)
{
    editor.ui.setKey(GLFW_KEY_ENTER, true);
    editor.frame();
    editor.ui.setKey(GLFW_KEY_ENTER, false);
    editor.frames(2);
}

} // namespace

TEST(EditorScreen, StrengthSliderStoresEachValueAndRedrawsOncePerChangeAndOnceOnRelease)
{
    EditorHarness editor;
    editor.frame();
    const std::optional<ImVec2> label = editor.ui.find("Blend: 100");
    ASSERT_TRUE(label);

    // Press on the slider, then learn its scale from two positions.
    editor.ui.setMouse(*label);
    editor.ui.setMouseDown(true);
    editor.frame();
    EXPECT_EQ(editor.engine.redraws.load(), 1) << "the first frame of a drag stores and redraws";
    const float x0 = label->x;
    const float v0 = editor.engine.blendSliderValue;
    editor.ui.setMouse(ImVec2(x0 + 40.0f, label->y));
    editor.frame();
    const float perPixel = (editor.engine.blendSliderValue - v0) / 40.0f;
    ASSERT_GT(perPixel, 0.0f);
    const int redrawsBefore = editor.engine.redraws.load();

    // Towards 150: two long steps, then pixel by pixel until the slider
    // reads 150, then a frame without movement.
    const float target = std::round(x0 + (150.0f - v0) / perPixel);
    float previous = editor.engine.blendSliderValue;
    int changes = 0;
    const auto moveTo = [&](float x) {
        editor.ui.setMouse(ImVec2(x, label->y));
        editor.frame();
        changes += editor.engine.blendSliderValue != previous;
        previous = editor.engine.blendSliderValue;
    };
    moveTo(target - 20.0f);
    moveTo(target - 10.0f);
    for (float x = target - 3.0f; x <= target + 3.0f && editor.engine.blendSliderValue != 150.0f; x += 1.0f)
        moveTo(x);
    editor.frame();
    ASSERT_EQ(editor.engine.blendSliderValue, 150.0f) << "the slider rounds to its format's whole numbers";
    EXPECT_EQ(*editor.engine.alphaRef, 1.5f);
    EXPECT_EQ(editor.engine.redraws.load() - redrawsBefore, changes) << "one redraw per changed value, none without";

    editor.ui.setMouseDown(false);
    editor.frame();
    EXPECT_EQ(editor.engine.redraws.load() - redrawsBefore, changes + 1) << "one more on release";
    editor.frame();
    EXPECT_EQ(editor.engine.redraws.load() - redrawsBefore, changes + 1);
    EXPECT_TRUE(editor.ui.drew("Blend: 150"));
    EXPECT_EQ(editor.engine.runs.load(), 1) << "only the load's prediction ran";
}

// What is typed into the slider's text field is a setting as much as a drag
// is.
// Enter keeps the typed value, held to the range (a typed "-0" is 0); Escape
// puts back the value from before the typing, on the slider and in the
// setting alike (the setting kept the typed value while the slider showed
// the old one).
TEST(EditorScreen, AStrengthTypedIntoTheSliderStaysInItsRange)
{
    struct Case {
        const char* typed;
        int key;
        float slider;
    };
    const Case cases[] = {{"150", GLFW_KEY_ENTER, 150.0f},  {"999", GLFW_KEY_ENTER, 200.0f},
                          {"-50", GLFW_KEY_ENTER, 0.0f},    {"1e30", GLFW_KEY_ENTER, 200.0f},
                          {"nan", GLFW_KEY_ENTER, 100.0f},  {"-0", GLFW_KEY_ENTER, 0.0f},
                          {"150", GLFW_KEY_ESCAPE, 100.0f}, {"30", GLFW_KEY_ESCAPE, 100.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typed << (c.key == GLFW_KEY_ENTER ? ", Enter" : ", Escape"));
        EditorHarness editor;
        ASSERT_TRUE(openStrengthTextField(editor));
        editor.ui.type(c.typed);
        editor.frame();
        editor.ui.setKey(c.key, true);
        editor.frame();
        editor.ui.setKey(c.key, false);
        editor.frames(2);
        EXPECT_FALSE(ImGui::GetIO().WantTextInput);
        EXPECT_EQ(editor.engine.blendSliderValue, c.slider);
        EXPECT_FALSE(std::signbit(editor.engine.blendSliderValue));
        EXPECT_EQ(*editor.engine.alphaRef, c.slider / 100.0f);
    }
}

// A decimal is read with the host's decimal point, the one the C library
// reads it with, whichever mark is typed: under a German locale the comma
// was refused as it was typed, so "50,5" became 505 and the full 200.
TEST(EditorScreen, ADecimalTypedIntoTheStrengthSliderIsReadWithTheHostsDecimalPoint)
{
    struct Case {
        const char* locale;
        const char* typed;
        float slider;
    };
    const Case cases[] = {{"C", "50.5", 50.5f},          {"de_DE.UTF-8", "50,5", 50.5f},
                          {"de_DE.UTF-8", "150", 150.0f}, {"de_DE.UTF-8", "50.5", 50.5f},
                          {"C", "50,5", 50.5f}};
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.locale << ", " << c.typed);
        {
            const testing_support::ScopedLocale numbers(LC_NUMERIC, c.locale);
            CORVALLE_REQUIRE_LOCALE(numbers);
            EditorHarness editor;
            ASSERT_TRUE(openStrengthTextField(editor));
            editor.ui.type(c.typed);
            editor.frame();
            pressEnter(editor);
            EXPECT_FALSE(ImGui::GetIO().WantTextInput);
            EXPECT_EQ(editor.engine.blendSliderValue, c.slider);
            EXPECT_EQ(*editor.engine.alphaRef, c.slider / 100.0f);
        }
        EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), before);
    }
}

// Typing goes to the field alone: as a shortcut, the "e" of "1e2" picked the
// eraser, a digit switched (and saved) the model revision, Ctrl + C reset
// the zoom.
TEST(EditorScreen, KeysTypedIntoASliderFieldAreNotShortcuts)
{
    EditorHarness editor;
    editor.engine.zoomTarget = 2.0f;
    ASSERT_TRUE(openStrengthTextField(editor));
    const int32_t tool = editor.engine.tool, brush = editor.engine.brushRadius;
    const int revision = editor.engine.modelRevision;
    const size_t toasts = toastCount();
    struct Key {
        int code;
        const char* typed;
        bool ctrl;
    };
    const Key keys[] = {{GLFW_KEY_E, "e", false},     {GLFW_KEY_B, "b", false}, {GLFW_KEY_Z, "z", false},
                        {GLFW_KEY_5, "5", false},     {GLFW_KEY_SPACE, " ", false},
                        {GLFW_KEY_RIGHT_BRACKET, "]", false}, {GLFW_KEY_C, "", true}};
    for (const Key& key : keys) {
        SCOPED_TRACE(key.code);
        editor.ui.setCtrl(key.ctrl);
        editor.ui.setKey(key.code, true);
        editor.ui.type(key.typed);
        editor.frames(2);
        EXPECT_FALSE(editor.engine.showOriginal);
        editor.ui.setKey(key.code, false);
        editor.ui.setCtrl(false);
        editor.frame();
    }
    EXPECT_TRUE(ImGui::GetIO().WantTextInput) << "still typing";
    EXPECT_EQ(editor.engine.tool, tool);
    EXPECT_EQ(editor.engine.brushRadius, brush);
    EXPECT_EQ(editor.engine.modelRevision, revision);
    EXPECT_EQ(toastCount(), toasts);
    EXPECT_EQ(editor.engine.zoomTarget, 2.0f);

    // Once Enter ends the typing, the keys are shortcuts again.
    pressEnter(editor);
    editor.ui.setKey(GLFW_KEY_E, true);
    editor.frame();
    editor.ui.setKey(GLFW_KEY_E, false);
    EXPECT_EQ(editor.engine.tool, int32_t(EditorTool::Eraser));
}

TEST(EditorScreen, SpaceShowsTheOriginalWithoutANewPrediction)
{
    EditorHarness editor;
    editor.frame();
    EXPECT_TRUE(EditorHarness::drewTexture(editor.engine.displayTexture));
    EXPECT_FALSE(EditorHarness::drewTexture(editor.engine.originalTexture));

    editor.ui.setKey(GLFW_KEY_SPACE, true);
    editor.frames(2);
    EXPECT_TRUE(editor.engine.showOriginal);
    EXPECT_TRUE(EditorHarness::drewTexture(editor.engine.originalTexture));
    EXPECT_FALSE(EditorHarness::drewTexture(editor.engine.displayTexture));

    editor.ui.setKey(GLFW_KEY_SPACE, false);
    editor.frames(2);
    EXPECT_FALSE(editor.engine.showOriginal);
    EXPECT_TRUE(EditorHarness::drewTexture(editor.engine.displayTexture));
    EXPECT_EQ(editor.engine.runs.load(), 1);
    EXPECT_EQ(editor.engine.redraws.load(), 0) << "the view swaps textures; nothing is blended";
}

TEST(EditorScreen, HoldingSpaceNeverPressesTheFocusedButton)
{
    EditorHarness editor;
    editor.ui.useKeyboardNavigation();
    editor.frame();
    ASSERT_TRUE(editor.click("  +  "));
    editor.frame();
    ASSERT_EQ(editor.engine.zoomTarget, 1.5f);

    // An arrow key puts keyboard navigation's highlight on a button, the
    // state in which ImGui presses the highlighted button while its
    // activate key is held.
    editor.ui.setKey(GLFW_KEY_LEFT, true);
    editor.frame();
    editor.ui.setKey(GLFW_KEY_LEFT, false);
    editor.frame();
    const float zoomBefore = editor.engine.zoomTarget;
    editor.ui.setKey(GLFW_KEY_SPACE, true);
    editor.frames(5);
    EXPECT_TRUE(editor.engine.showOriginal);
    editor.ui.setKey(GLFW_KEY_SPACE, false);
    editor.frames(2);
    EXPECT_EQ(editor.engine.zoomTarget, zoomBefore) << "Space only shows the original";
    EXPECT_EQ(editor.engine.status.load(), EngineStatus::Running);
}

TEST(EditorScreen, TheZoomRowShowsTheTargetInPercentAfterTheViewClampedIt)
{
    EditorHarness editor;
    editor.frame();
    EXPECT_TRUE(editor.ui.drew("100%"));
    editor.engine.zoomTarget = 2.5f;
    editor.frame();
    EXPECT_TRUE(editor.ui.drew("250%"));

    editor.engine.zoomTarget = 3.0f;
    editor.frame();
    ASSERT_TRUE(editor.click("  +  "));
    editor.frame();
    EXPECT_EQ(editor.engine.zoomTarget, 3.0f);
    EXPECT_TRUE(editor.ui.drew("300%"));
    ASSERT_TRUE(editor.click("  -  "));
    editor.frame();
    EXPECT_TRUE(editor.ui.drew("250%"));

    // Wheel notches add thirtieths, which a float holds a little short: the
    // label shows the nearest percent (truncated, 60 notches read 299%).
    editor.engine.zoomTarget = 1.0f;
    editor.ui.setMouse(editor.imageCentre());
    editor.frame();
    for (int notch = 0; notch < 60; ++notch) {
        editor.ui.setWheel(1.0f);
        editor.frame();
    }
    editor.frame();
    EXPECT_TRUE(editor.ui.drew("300%")) << editor.engine.zoomTarget;
}

TEST(EditorScreen, CancelRemovesEveryToastThenClosesOrReturnsToTheStartScreen)
{
    for (const bool standalone : {false, true}) {
        SCOPED_TRACE(standalone ? "standalone" : "hosted");
        EditorHarness editor(standalone);
        for (int i = 0; i < 3; ++i)
            editor.engine.SetToast(36000000, ("message " + std::to_string(i)).c_str(), "");
        editor.frame();
        ASSERT_EQ(toastCount(), 3u);
        ASSERT_TRUE(editor.click(" Cancel "));
        EXPECT_EQ(toastCount(), 0u);
        if (!standalone) {
            EXPECT_EQ(editor.engine.status.load(), EngineStatus::Closed);
            continue;
        }
        EXPECT_EQ(editor.engine.status.load(), EngineStatus::Running);
        EXPECT_EQ(editor.engine.imageHandler.image.data, nullptr);
        editor.frame();
        EXPECT_TRUE(editor.ui.drew("Select Image"));
    }
}

// The main Enter and the keypad's alike.
TEST(EditorScreen, EnterAppliesInHostedModeOnlyFromRunning)
{
    for (const int enter : {GLFW_KEY_ENTER, GLFW_KEY_KP_ENTER}) {
        SCOPED_TRACE(enter);
        EditorHarness editor;
        editor.engine.resultReady = true;
        editor.ui.setKey(enter, true);
        editor.frame();
        editor.ui.setKey(enter, false);
        EXPECT_EQ(editor.engine.status.load(), EngineStatus::Applied) << "no prediction pending, the result ready";

        EditorHarness ending;
        ending.engine.status = EngineStatus::Failed;
        ending.ui.setKey(enter, true);
        ending.frame();
        EXPECT_EQ(ending.engine.status.load(), EngineStatus::Failed);

        EditorHarness standalone(true);
        standalone.engine.resultReady = true;
        standalone.ui.setKey(enter, true);
        standalone.frame();
        EXPECT_EQ(standalone.engine.status.load(), EngineStatus::Running);

        // Enter that confirms a value typed into the strength slider (Ctrl +
        // click turns it into a text field) does not apply.
        EditorHarness typing;
        typing.engine.resultReady = true;
        ASSERT_TRUE(openStrengthTextField(typing));
        typing.ui.setKey(enter, true);
        typing.frame();
        typing.ui.setKey(enter, false);
        typing.frames(2);
        EXPECT_EQ(typing.engine.status.load(), EngineStatus::Running);
        EXPECT_FALSE(ImGui::GetIO().WantTextInput) << "Enter ended the typing";
    }
}

// ImGui repeats a held key after 0.275 s: Enter still held after confirming
// a typed value came again once the text field had closed, and applied. A
// held Enter is one press, and one that began in a text field is the
// field's until it is released.
TEST(EditorScreen, EnterHeldToConfirmATypedStrengthNeverApplies)
{
    EditorHarness editor;
    editor.engine.resultReady = true;
    ASSERT_TRUE(openStrengthTextField(editor));
    editor.ui.type("150");
    editor.frame();
    editor.ui.setKey(GLFW_KEY_ENTER, true);
    editor.frames(60); // a second at 60 frames a second
    EXPECT_FALSE(ImGui::GetIO().WantTextInput) << "Enter ended the typing";
    EXPECT_EQ(editor.engine.status.load(), EngineStatus::Running);
    editor.ui.setKey(GLFW_KEY_ENTER, false);
    editor.frames(2);
    EXPECT_EQ(editor.engine.status.load(), EngineStatus::Running);
    EXPECT_EQ(editor.engine.blendSliderValue, 150.0f);

    // The next press is the editor's again.
    pressEnter(editor);
    EXPECT_EQ(editor.engine.status.load(), EngineStatus::Applied);
}

TEST(EditorScreen, APendingErrorIsShownOnceWithTheProductsTitle)
{
    EditorHarness editor;
    editor.engine.errorFlag = true;
    editor.engine.errorText = "Not enough memory RAM!";
    editor.frames(2);
    const std::vector<ImGuiToast> toasts = ImGui::NotificationsSnapshot();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_STREQ(toasts[0].content, "Not enough memory RAM!");
    EXPECT_STREQ(toasts[0].title, "Corvalle Mirevo Error");
    EXPECT_EQ(toasts[0].dismissTime, 36000000);
    EXPECT_FALSE(editor.engine.errorFlag);
    EXPECT_EQ(editor.engine.errorText, "Not enough memory RAM!");

    // An error with a title of its own keeps it, once.
    editor.engine.errorFlag = true;
    editor.engine.errorTitle = "Corvalle Mirevo Notification";
    editor.frames(2);
    ASSERT_EQ(ImGui::NotificationsSnapshot().size(), 2u);
    EXPECT_STREQ(ImGui::NotificationsSnapshot()[1].title, "Corvalle Mirevo Notification");
    EXPECT_TRUE(editor.engine.errorTitle.empty());
}

TEST(EditorScreen, TheStartScreenFollowsTheListState)
{
    struct Case {
        int batchState;
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
    };
    const Case cases[] = {
        {0, {"  Select Image  "}, {"Choose a photo", " Start Processing ", "  Add Images  "}},
        {2, {"Choose a photo to adjust the settings or ", " Start Processing ", "  Add Images  ", " Clear List "},
         {"Select Image"}},
        {4, {"Choose a photo to adjust the settings or ", " Resume ", "  Add Images  "}, {"Select Image"}},
        {6, {"  Add Images  ", " Clear List "}, {"Select Image", "Choose a photo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.batchState);
        EditorHarness editor(true, 0, 0);
        editor.engine.batchState = c.batchState;
        editor.frame();
        for (const std::string& text : c.shown)
            EXPECT_TRUE(editor.ui.drew(text)) << text;
        for (const std::string& text : c.hidden)
            EXPECT_FALSE(editor.ui.drew(text)) << text;
    }
}

TEST(EditorScreen, ClearListEndsTheList)
{
    EditorHarness editor(true, 0, 0);
    editor.engine.batchState = 2;
    editor.frame();
    ASSERT_TRUE(editor.click(" Clear List "));
    EXPECT_EQ(editor.engine.batchState, 0);
    editor.frame();
    EXPECT_TRUE(editor.ui.drew("  Select Image  "));
}

// " Cancel " of a list's photo gives way to " Clear List " under the mouse:
// a double click on it closed the photo and then emptied the list. The
// second press of a double click clears nothing; a click of its own does.
TEST(EditorScreen, ADoubleClickOnAListPhotosCancelKeepsTheList)
{
    EditorHarness editor(true);
    testing_support::TempDir folder;
    ASSERT_NO_FATAL_FAILURE(engine_test::listFiles(editor.engine, folder.path(), {0, 0, 0}));
    editor.engine.batchState = 2;
    editor.frame();
    const std::optional<ImVec2> cancel = editor.ui.find(" Cancel ");
    ASSERT_TRUE(cancel);
    const auto main = [&] { editor.engine.LoadMainWindow(editor.windowWidth, editor.windowHeight); };
    editor.ui.bareClick(*cancel, main);
    ASSERT_EQ(editor.engine.imageHandler.image.data, nullptr) << "Cancel closed the photo";
    ASSERT_TRUE(editor.ui.find(" Clear List "));
    editor.ui.bareClick(*cancel, main); // within the double-click time
    EXPECT_EQ(editor.engine.batchState, 2);
    EXPECT_EQ(editor.engine.batchImages.size(), 3u);

    editor.frames(30); // half a second later
    ASSERT_TRUE(editor.click(" Clear List "));
    EXPECT_EQ(editor.engine.batchState, 0);
}

TEST(EditorScreen, TheLayerOptionIsOfferedInHostedModeOnly)
{
    EditorHarness hosted;
    hosted.frame();
    ASSERT_TRUE(hosted.ui.drew("Soft Light Layer"));
    ASSERT_TRUE(hosted.click("Soft Light Layer"));
    EXPECT_TRUE(*hosted.engine.maskRef);
    EXPECT_TRUE(hosted.ui.drew(" Apply "));

    EditorHarness standalone(true);
    standalone.frame();
    EXPECT_FALSE(standalone.ui.drew("Soft Light Layer"));
    EXPECT_FALSE(standalone.ui.drew(" Apply "));
}
