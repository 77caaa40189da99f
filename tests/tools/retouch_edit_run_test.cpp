// corvalle-retouch --edit as a user runs it, on the private display: the
// plug-in's window opens on the photo; Return applies and the photo is saved
// retouched with the window's settings, exactly as the front end retouches
// it without --edit; the close button writes nothing.
#include "tests/filter/plugin_test_images.h"
#include "tests/support/private_display.h"
#include "tests/support/test_support.h"
#include "tests/support/window_user.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::fileExists;
using testing_support::readFile;
using testing_support::TempDir;

// Runs corvalle-retouch with `arguments` while `user` acts on its window; the
// program's run once it ended.
testing_support::ProgramRun editWhile(std::vector<std::string> arguments, const testing_support::WindowUser& user)
{
    arguments.insert(arguments.begin(), CORVALLE_RETOUCH_PATH);
    testing_support::ProgramRun result;
    testing_support::whileWindowShows([&] { result = testing_support::runProgram(arguments); }, user);
    return result;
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
