// corvalle-retouch --edit as a user runs it, on the private display: the
// plug-in's window opens on the photo; Return applies and the photo is saved
// retouched with the window's settings, exactly as the front end retouches
// it without --edit; the close button writes nothing.
#include "tests/filter/plugin_test_images.h"
#include "tests/support/private_display.h"
#include "tests/support/test_support.h"
#include "tests/support/window_user.h"
#include "tests/support/xdotool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::fileExists;
using testing_support::readFile;
using testing_support::TempDir;
namespace x11 = testing_support::x11;

// Runs corvalle-retouch with `arguments` while `user` acts on its window; the
// program's run once it ended.
testing_support::ProgramRun editWhile(std::vector<std::string> arguments, const testing_support::WindowUser& user)
{
    arguments.insert(arguments.begin(), CORVALLE_RETOUCH_PATH);
    return testing_support::runWhileWindowShows(arguments, user);
}

class RetouchEdit : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVALLE_REQUIRE_PRIVATE_DISPLAY();
        ASSERT_TRUE(plugin_test::writeTestPhoto(photo));
    }

    TempDir folder;
    const std::string photo = folder.file("portrait.png");
};

} // namespace

TEST_F(RetouchEdit, ReturnSavesThePhotoRetouchedWithTheWindowsSettings)
{
    const std::string edited = folder.file("edited.png");
    const testing_support::ProgramRun run =
        editWhile({"--edit", "-q", "--print-settings", "-o", edited, photo},
                  testing_support::pressReturnUntilEnded);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(R"({"Alpha1":1.0,"Alpha2":0.0,"Layer":0,"Scale":-1})"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Retouched " + photo + " -> " + edited), std::string::npos) << run.output;
    ASSERT_TRUE(fileExists(edited));

    // The same settings without the window give the same file (at this size
    // the face size chosen by none or by the estimate keeps the photo whole).
    const std::string plain = folder.file("plain.png");
    const testing_support::ProgramRun direct =
        testing_support::runProgram({CORVALLE_RETOUCH_PATH, "-q", "-o", plain, photo});
    ASSERT_EQ(direct.status, 0) << direct.output;
    EXPECT_EQ(readFile(edited), readFile(plain));
    EXPECT_NE(readFile(edited), readFile(photo));
}

TEST_F(RetouchEdit, TheCloseButtonWritesNothing)
{
    const testing_support::ProgramRun run =
        editWhile({"--edit", "-q", photo}, testing_support::pressCloseButton);
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_NE(run.output.find("closed without applying"), std::string::npos) << run.output;
    EXPECT_FALSE(fileExists(folder.file("Retouched/portrait_retouched.png")));
}

// "Soft Light Layer" asks for the retouch as a layer, which a file cannot
// hold: the photo is saved retouched as without the tick, and a line on
// standard error says the tick changed nothing.
TEST_F(RetouchEdit, ATickedSoftLightLayerIsToldToHaveNoEffectOnTheFile)
{
    const std::string edited = folder.file("edited.png");
    const testing_support::ProgramRun run = editWhile(
        {"--edit", "-q", "--print-settings", "-o", edited, photo},
        [](x11::WindowId window, const std::atomic<bool>& ended) {
            // The checkbox's label ends the header row at the window's right,
            // its box left of it; the tick is the only light colour the box
            // shows (the hover colour and the dimming of a modal window are
            // greys far darker).
            const std::optional<x11::RgbaImage> first = x11::captureWhenSteady(window);
            ASSERT_TRUE(first);
            const int x = first->width - 70, y = 26;
            const auto ticked = [x](const x11::RgbaImage& image) {
                int light = 0;
                for (int row = 10; row < 42; ++row)
                    for (int column = x - 108; column < x - 76; ++column)
                        light += image.pixel(column, row)[0] > 180 ? 1 : 0;
                return light > 20;
            };
            // The first prediction's modal progress window takes every click
            // while it is up, and it can open after a first frame that looks
            // ready: the box is clicked once the window shows it steady,
            // undimmed and unticked, again only when a click went nowhere. A
            // click is toggled, not set, so a second one is given only after
            // the first has had half a minute.
            bool tickShown = false;
            for (int attempt = 0; attempt < 6 && !tickShown; ++attempt) {
                const std::optional<x11::RgbaImage> ready = x11::captureUntil(
                    window, [](const x11::RgbaImage& image) { return testing_support::editorUndimmed(image); }, 180.0);
                ASSERT_TRUE(ready);
                const std::optional<x11::RgbaImage> steady = x11::captureWhenSteady(window);
                ASSERT_TRUE(steady);
                if (ticked(*steady)) {
                    tickShown = true;
                    break;
                }
                if (!testing_support::editorUndimmed(*steady))
                    continue;
                ASSERT_TRUE(testing_support::xdotool::click(window, x, y));
                tickShown = x11::captureUntil(window, ticked, 30.0).has_value();
            }
            EXPECT_TRUE(tickShown);
            testing_support::pressReturnUntilEnded(window, ended);
        });
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(R"("Layer":1)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"Soft Light Layer\" was ticked"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Retouched " + photo + " -> " + edited), std::string::npos) << run.output;
    EXPECT_TRUE(fileExists(edited));
}
