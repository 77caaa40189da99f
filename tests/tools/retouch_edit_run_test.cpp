// corvalle-retouch --edit as a user runs it, on the private display: the
// plug-in's window opens on the photo; Return applies and the photo is saved
// retouched with the window's settings, exactly as the front end retouches
// it without --edit; the close button writes nothing.
#include "tests/filter/plugin_test_images.h"
#include "tests/support/private_display.h"
#include "tests/support/test_support.h"
#include "tests/support/x11_windows.h"
#include "tests/support/xdotool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace x11 = testing_support::x11;
namespace xdotool = testing_support::xdotool;
using testing_support::fileExists;
using testing_support::readFile;
using testing_support::TempDir;

constexpr const char* kTitle = "Corvalle Mirevo v.1.019";

// Runs corvalle-retouch with `arguments` while `user` acts on its window
// from this thread (it is told when the program has ended); the program's
// run once it ended.
testing_support::ProgramRun editWhile(std::vector<std::string> arguments,
                                      const std::function<void(x11::WindowId, const std::atomic<bool>&)>& user)
{
    arguments.insert(arguments.begin(), CORVALLE_RETOUCH_PATH);
    testing_support::ProgramRun result;
    std::atomic<bool> ended{false};
    std::thread program([&] {
        result = testing_support::runProgram(arguments);
        ended = true;
    });
    const std::optional<x11::WindowId> window = x11::waitForWindow(kTitle, 60.0);
    EXPECT_TRUE(window) << "no editor window appeared";
    if (window)
        user(*window, ended);
    program.join();
    return result;
}

// Return until the program ends; after a minute the window is closed
// instead, so a broken Apply fails the test rather than hanging it.
void pressReturnUntilEnded(x11::WindowId window, const std::atomic<bool>& ended)
{
    if (!xdotool::pressUntil(window, "Return", [&] { return ended.load(); })) {
        ADD_FAILURE() << "Return did not end the window";
        x11::sendCloseRequest(window);
    }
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
        editWhile({"--edit", "-q", "--print-settings", "-o", edited, photo}, pressReturnUntilEnded);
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
        editWhile({"--edit", "-q", photo},
                  [](x11::WindowId window, const std::atomic<bool>&) { EXPECT_TRUE(x11::sendCloseRequest(window)); });
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_NE(run.output.find("closed without applying"), std::string::npos) << run.output;
    EXPECT_FALSE(fileExists(folder.file("Retouched/portrait_retouched.png")));
}
