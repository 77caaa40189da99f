// corvalle-editor as a user runs it, on the private display: the start
// screen without a photo, one photo opened in the editor (its path in the
// title), an unreadable photo reported and the start screen shown, the close
// button ending it, also while " Save " runs, which it finishes first;
// without a display it says so.
#include "tests/filter/plugin_test_images.h"
#include "tests/support/private_display.h"
#include "tests/support/test_support.h"
#include "tests/support/x11_windows.h"
#include "tests/support/xdotool.h"
#include "tests/tools/editor_app_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace x11 = testing_support::x11;
namespace xdotool = testing_support::xdotool;
using editor_app_test::Background;
using editor_app_test::runEditor;
using editor_app_test::shown;
using testing_support::TempDir;

class EditorApp : public ::testing::Test {
protected:
    void SetUp() override { CORVALLE_REQUIRE_PRIVATE_DISPLAY(); }
    TempDir folder;
};

// The editor's own dark grey background at the window's top-right corner,
// neither the black of a window not drawn yet nor the much lighter grey with
// which the progress window dims it.
bool showsItsOwnBackground(const x11::RgbaImage& image)
{
    const uint8_t red = image.pixel(image.width - 2, 2)[0];
    return red >= 10 && red < 60;
}

// " Save " where the window drew it: the bottom row's buttons end with
// " Save ", " Save As " and " Cancel ".
std::optional<x11::PixelArea> saveButton(const x11::RgbaImage& image, const Background& background)
{
    std::vector<x11::PixelArea> buttons;
    for (const x11::PixelArea& area :
         x11::pixelAreas(image, [&](const uint8_t* rgba) { return background.drawnOn(rgba); })) {
        const int height = area.bottom - area.top;
        if (area.right - area.left >= 40 && height >= 15 && height <= 60)
            buttons.push_back(area);
    }
    if (buttons.empty())
        return std::nullopt;
    const int bottomRow =
        std::max_element(buttons.begin(), buttons.end(), [](const x11::PixelArea& a, const x11::PixelArea& b) {
            return a.centreY() < b.centreY();
        })->centreY();
    std::vector<x11::PixelArea> row;
    for (const x11::PixelArea& area : buttons)
        if (std::abs(area.centreY() - bottomRow) <= 4)
            row.push_back(area);
    if (row.size() < 3)
        return std::nullopt;
    std::sort(row.begin(), row.end(),
              [](const x11::PixelArea& a, const x11::PixelArea& b) { return a.centreX() > b.centreX(); });
    return row[2];
}

// " Save " lit up under the pointer, and the editor as it showed just before.
struct SaveUnderPointer {
    x11::RgbaImage editor;
    x11::PixelArea button;
};

bool cornerUnchanged(const x11::RgbaImage& image, const x11::RgbaImage& before)
{
    return editor_app_test::near(image.pixel(image.width - 2, 2), before.pixel(before.width - 2, 2), 2);
}

// Lighter under the pointer than in `before`, with no modal window's dimming:
// the theme's hovered button is only about 4 levels lighter, and a modal
// window's dimming starts as faint and lightens the corner more than the
// button, so the corner is compared closely.
bool saveLitUp(const x11::RgbaImage& image, const x11::RgbaImage& before, const x11::PixelArea& save)
{
    const int area = (save.right - save.left) * (save.bottom - save.top);
    return cornerUnchanged(image, before) &&
           x11::changedPixels(image, before, save.left, save.top, save.right, save.bottom, 2) > area / 4;
}

// Points at " Save " once the photo's prediction has ended, and waits until
// the button lights up and stays lit: then no modal window is open and a
// click goes to it. The window's first frame, drawn before the progress
// window opens, can look ready and stay on screen a while on a loaded
// machine; the progress window that follows dims the window instead, and the
// wait goes on.
std::optional<SaveUnderPointer> pointAtSaveOnceThePredictionEnded(x11::WindowId window)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (std::chrono::steady_clock::now() < giveUp) {
        const std::optional<x11::RgbaImage> ready = x11::captureWhenSteady(window);
        if (!ready || !showsItsOwnBackground(*ready))
            continue;
        const std::optional<x11::PixelArea> save = saveButton(*ready, Background(*ready));
        if (!save || !xdotool::moveMouse(window, save->centreX(), save->centreY()))
            return std::nullopt;
        const std::optional<x11::RgbaImage> lit = x11::captureUntil(window, [&](const x11::RgbaImage& image) {
            return !cornerUnchanged(image, *ready) || saveLitUp(image, *ready, *save);
        });
        const std::optional<x11::RgbaImage> settled = x11::captureWhenSteady(window);
        if (lit && saveLitUp(*lit, *ready, *save) && settled && saveLitUp(*settled, *ready, *save))
            return SaveUnderPointer{*ready, *save};
        // Off the button again, so that it lights up anew once the editor is
        // ready.
        if (!xdotool::moveMouse(window, ready->width - 4, 4))
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

TEST_F(EditorApp, OpensOnTheStartScreenOrOnThePhotoAndTheCloseButtonEndsIt)
{
    // A window mapped may not have drawn yet: each capture waits for what it
    // is to show.
    size_t startColours = 0;
    const testing_support::ProgramRun start =
        runEditor({}, testing_support::editorWindowTitle, [&](x11::WindowId window) {
            startColours = x11::distinctColours(shown(window, "editor_app_start_screen", [](const x11::RgbaImage& image) {
                return x11::distinctColours(image) > 2;
            }));
        });
    EXPECT_EQ(start.status, 0) << start.output;
    EXPECT_GT(startColours, 2u) << "the start screen shows its button";

    const std::string photo = folder.file("portrait.png");
    ASSERT_TRUE(plugin_test::writeTestPhoto(photo));
    size_t photoColours = 0;
    const testing_support::ProgramRun open =
        runEditor({photo}, std::string(testing_support::editorWindowTitle) + " " + photo, [&](x11::WindowId window) {
            photoColours = x11::distinctColours(shown(window, "editor_app_photo", [&](const x11::RgbaImage& image) {
                return x11::distinctColours(image) > startColours;
            }));
        });
    EXPECT_EQ(open.status, 0) << open.output;
    EXPECT_GT(photoColours, startColours) << "the editor shows the photo";
}

TEST_F(EditorApp, TheCloseButtonDuringASaveFinishesTheSave)
{
    const std::string photo = folder.file("portrait.png");
    const std::string saved = folder.file("Retouched/portrait_retouched.png");
    ASSERT_TRUE(plugin_test::writeTestPhoto(photo));
    const testing_support::ProgramRun run =
        runEditor({photo}, std::string(testing_support::editorWindowTitle) + " " + photo, [&](x11::WindowId window) {
            const std::optional<SaveUnderPointer> ready = pointAtSaveOnceThePredictionEnded(window);
            ASSERT_TRUE(ready) << "the progress window never went, or \" Save \" never lit up under the pointer";
            editor_app_test::keepScreenshot(ready->editor, "editor_app_before_save");
            const Background background(ready->editor);
            ASSERT_TRUE(xdotool::click(window, ready->button.centreX(), ready->button.centreY()));
            // The progress window shows the save; its first step waits up to
            // a second for its frame, so the close mostly comes while it runs
            // (the file is there at the end either way).
            const std::optional<x11::RgbaImage> saving = x11::captureUntil(window, [&](const x11::RgbaImage& image) {
                return background.dimmed(image) || testing_support::fileExists(saved);
            });
            ASSERT_TRUE(saving) << "the save never showed";
            editor_app_test::keepScreenshot(*saving, "editor_app_saving");
        });
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(testing_support::fileExists(saved)) << run.output;
    EXPECT_EQ(run.output.find("not saved"), std::string::npos) << run.output;
}

TEST_F(EditorApp, AnUnreadablePhotoIsReportedAndTheStartScreenShown)
{
    const std::string notAPhoto = folder.file("notes.txt");
    testing_support::writeFile(notAPhoto, "not an image");
    const testing_support::ProgramRun run = runEditor({notAPhoto});
    EXPECT_EQ(run.status, 0) << run.output;
    // With the reason the intake found, not a guess.
    EXPECT_NE(run.output.find("cannot open " + notAPhoto + ": it is not in an image format that can be read"),
              std::string::npos)
        << run.output;
}

// No window opens to show why the networks failed: the console says it.
TEST_F(EditorApp, WithoutOpenCLItSaysWhyAndEnds)
{
    const TempDir noVendors;
    const testing_support::ScopedEnv icd("OCL_ICD_VENDORS", noVendors.path());
    const testing_support::ProgramRun run = testing_support::runProgram({CORVALLE_EDITOR_PATH});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("No OpenCL platforms found"), std::string::npos) << run.output;
}

TEST(EditorAppWithoutADisplay, SaysSoAndEnds)
{
    testing_support::ScopedEnv noX11("DISPLAY", std::nullopt);
    testing_support::ScopedEnv noWayland("WAYLAND_DISPLAY", std::nullopt);
    const testing_support::ProgramRun run = testing_support::runProgram({CORVALLE_EDITOR_PATH});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("no display"), std::string::npos) << run.output;
    EXPECT_EQ(testing_support::runProgram({CORVALLE_EDITOR_PATH, "--bogus"}).status, 2);
    const testing_support::ProgramRun help = testing_support::runProgram({CORVALLE_EDITOR_PATH, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("Usage: corvalle-editor [PHOTO...]"), std::string::npos);
}
