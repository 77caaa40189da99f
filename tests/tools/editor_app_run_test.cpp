// corvalle-editor as a user runs it, on the private display: the start
// screen without a photo, one photo opened in the editor (its path in the
// title), an unreadable photo reported and the start screen shown, the close
// button ending it; without a display it says so.
#include "tests/filter/plugin_test_images.h"
#include "tests/support/private_display.h"
#include "tests/support/test_support.h"
#include "tests/support/x11_windows.h"
#include "tests/tools/editor_app_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace x11 = testing_support::x11;
using editor_app_test::runEditor;
using editor_app_test::shown;
using testing_support::TempDir;

class EditorApp : public ::testing::Test {
protected:
    void SetUp() override { CORVALLE_REQUIRE_PRIVATE_DISPLAY(); }
    TempDir folder;
};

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

TEST_F(EditorApp, AnUnreadablePhotoIsReportedAndTheStartScreenShown)
{
    const std::string notAPhoto = folder.file("notes.txt");
    testing_support::writeFile(notAPhoto, "not an image");
    const testing_support::ProgramRun run = runEditor({notAPhoto});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("cannot open " + notAPhoto), std::string::npos) << run.output;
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
