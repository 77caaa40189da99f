// Saving a single photo in the standalone editor: " Save " beside the photo,
// " Save As " through the (replaced) save dialog, a format that cannot hold
// the photo refused, a save asked for while the prediction runs started once
// it has ended; and the list's writer: a file written only where nothing is.
#include "engine/ImGuiToast.h"
#include "engine/NewImageFile.h"
#include "engine/one_line.h"
#include "engine/PhotoEngine.h"
#include "platform/file_chooser.h"
#include "tests/engine/headless_ui.h"
#include "tests/engine/image_list_support.h"
#include "tests/engine/output_test_engine.h"
#include "tests/support/test_support.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <vector>

using engine_test::HeadlessUi;
using engine_test::OutputTestEngine;
using engine_test::toastTexts;
using testing_support::TempDir;

namespace {

class StandaloneSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        ImGui::RemoveAllNotifications();
        engine.standaloneMode = true;
        engine.settingsSection = "Corvalle Mirevo";
        engine.productTitle = "Corvalle Mirevo";
        engine.feedbackButtonEnabled = false;
        photo = folder.file("portrait.png");
        ASSERT_TRUE(engine_test::writeSolidImage(photo, 48, 32, 200, 150, 100));
        ASSERT_TRUE(engine.LoadMainTextureFromFile(photo));
        setFileChoosers(nullptr, [this](const std::string& where, const std::string& name) {
            chooserFolder = where;
            chooserName = name;
            return chosen;
        });
    }
    void TearDown() override
    {
        setFileChoosers(nullptr, nullptr);
        ImGui::RemoveAllNotifications();
    }

    // Clicks " Save " (or " Save As ") of the action row, as the editor draws it.
    void clickRowButton(bool saveAs)
    {
        ImVec2 at;
        const auto row = [&] {
            engine.ShowBatchInterface();
            // The last item is " Save As "; " Save " sits left of it.
            const ImVec2 min = ImGui::GetItemRectMin();
            const ImVec2 max = ImGui::GetItemRectMax();
            const float saveWidth =
                ImGui::CalcTextSize(" Save ").x + 2.0f * ImGui::GetStyle().FramePadding.x;
            at = saveAs ? ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f)
                        : ImVec2(min.x - ImGui::GetStyle().ItemSpacing.x - saveWidth * 0.5f, (min.y + max.y) * 0.5f);
            engine.ShowBatchImages(1280, 800, engine_test::kPanelHeight);
        };
        ui.frame(row);
        ui.click(at, row);
    }

    // The window's frames step a save: one step per frame.
    void stepSave()
    {
        for (int frame = 0; frame < 10 && engine.saving; ++frame)
            engine.UpdateSave(false);
        engine_test::stripFrame(ui, engine);
    }

    TempDir folder;
    HeadlessUi ui;
    OutputTestEngine engine;
    std::string photo;
    std::string chosen;
    std::string chooserFolder;
    std::string chooserName;
};

TEST_F(StandaloneSave, SaveWritesBesideThePhotoAndSaysWhere)
{
    clickRowButton(false);
    ASSERT_TRUE(engine.saving);
    EXPECT_EQ(engine.statusText, "portrait_retouched.png");
    stepSave();

    const std::string target = folder.file("Retouched/portrait_retouched.png");
    FIBITMAP* saved = FreeImage_Load(FIF_PNG, target.c_str(), 0);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(saved), 48u);
    EXPECT_EQ(FreeImage_GetHeight(saved), 32u);
    FreeImage_Unload(saved);
    EXPECT_EQ(toastTexts(), (std::vector<std::string>{"Photo saved | The retouched photo was saved to " + target}));
}

TEST_F(StandaloneSave, ASaveAskedForWhileThePredictionRunsStartsWhenItEnds)
{
    engine.pendingPredictions = 1;
    clickRowButton(false);
    EXPECT_FALSE(engine.saving) << "it would find no result";
    engine_test::stripFrame(ui, engine);
    EXPECT_FALSE(engine.saving);

    engine.pendingPredictions = 0;
    engine_test::stripFrame(ui, engine);
    ASSERT_TRUE(engine.saving);
    stepSave();
    EXPECT_TRUE(testing_support::fileExists(folder.file("Retouched/portrait_retouched.png")));

    // Closed before the prediction ended: nothing is saved.
    engine.pendingPredictions = 1;
    clickRowButton(false);
    engine.ClearImageData();
    engine.pendingPredictions = 0;
    engine_test::stripFrame(ui, engine);
    EXPECT_FALSE(engine.saving);
}

TEST_F(StandaloneSave, SaveAsTakesTheChosenFileAndItsFormat)
{
    chosen = folder.file("chosen.tif");
    clickRowButton(true);
    EXPECT_EQ(chooserFolder, folder.path());
    EXPECT_EQ(chooserName, "portrait_retouched.png");
    ASSERT_TRUE(engine.saving);
    stepSave();
    EXPECT_EQ(FreeImage_GetFileType(chosen.c_str(), 0), FIF_TIFF);
    EXPECT_EQ(toastTexts(), (std::vector<std::string>{"Photo saved | The retouched photo was saved to " + chosen}));
}

TEST_F(StandaloneSave, SaveAsRefusesAFormatThatCannotHoldThePhoto)
{
    struct Case {
        std::string name;
        std::string says;
    };
    const Case cases[] = {
        {"photo.gif", "GIF is not among the formats written"},
        {"photo", "the file name has no extension of an image format"},
        {"photo.unknownformat", "the file name has no extension of an image format"},
    };
    for (const Case& c : cases) {
        ImGui::RemoveAllNotifications();
        chosen = folder.file(c.name);
        clickRowButton(true);
        EXPECT_FALSE(engine.saving) << c.name;
        const std::vector<std::string> shown = toastTexts();
        ASSERT_EQ(shown.size(), 1u) << c.name;
        EXPECT_NE(shown[0].find("Saving failed! | The photo was not saved: "), std::string::npos) << shown[0];
        EXPECT_NE(shown[0].find(c.says), std::string::npos) << shown[0];
        EXPECT_FALSE(testing_support::fileExists(chosen));
    }
    // Cancelled: nothing at all.
    ImGui::RemoveAllNotifications();
    chosen.clear();
    clickRowButton(true);
    EXPECT_FALSE(engine.saving);
    EXPECT_TRUE(toastTexts().empty());
}

// A photo read from a format this program does not write (GIF, a name
// without an extension): " Save " beside it is refused before the folder is
// made, and " Save As " proposes a name it can write.
TEST_F(StandaloneSave, APhotoInAFormatNotWrittenIsSavedOnlyThroughSaveAs)
{
    for (const std::string name : {"portrait.gif", "portrait"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.file("in/" + name);
        std::filesystem::create_directories(folder.file("in"));
        // PNG bytes: the intake reads by content, the writer goes by the name.
        std::filesystem::copy_file(photo, path, std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(engine.LoadMainTextureFromFile(path)) << engine.intakeFailure;
        ImGui::RemoveAllNotifications();

        clickRowButton(false);
        EXPECT_FALSE(engine.saving);
        const std::vector<std::string> shown = toastTexts();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].rfind("Saving failed! | The photo was not saved: ", 0), 0u) << shown[0];
        EXPECT_NE(shown[0].find("; choose one with Save As."), std::string::npos) << shown[0];
        EXPECT_FALSE(testing_support::fileExists(folder.file("in/Retouched"))) << "no empty folder is left";

        ImGui::RemoveAllNotifications();
        chosen.clear();
        clickRowButton(true);
        EXPECT_EQ(chooserName, "portrait_retouched.png");
        chosen = folder.file("in/" + chooserName);
        clickRowButton(true);
        ASSERT_TRUE(engine.saving);
        stepSave();
        EXPECT_EQ(FreeImage_GetFileType(chosen.c_str(), 0), FIF_PNG);
        std::filesystem::remove_all(folder.file("in"));
    }
}

namespace {

// A Save, or a Save As to `chosen`, and the end of the text it must keep.
struct SaveCase {
    const char* name;
    bool saveAs;
    std::string chosen;
    std::string end;
};

} // namespace

// A photo with a 237-character name: the progress window, as wide as its
// line, showed the whole output name and ran past a 1024-wide editor. The
// line shortens the name in the middle, as the list's does, keeping its end.
TEST_F(StandaloneSave, TheProgressLineShortensALongNameInTheMiddle)
{
    const std::string stem = "IMG_" + std::string(233, 'n');
    photo = folder.file(stem + ".png");
    ASSERT_TRUE(engine_test::writeSolidImage(photo, 48, 32, 200, 150, 100));
    ASSERT_TRUE(engine.LoadMainTextureFromFile(photo)) << engine.intakeFailure;
    const SaveCase cases[] = {
        {"save", false, "", "nnnn_retouched.png"},
        {"save as", true, folder.file(stem + "_chosen.tif"), "nnnn_chosen.tif"},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        chosen = c.chosen;
        clickRowButton(c.saveAs);
        ASSERT_TRUE(engine.saving);
        const std::string line = engine.statusText;
        EXPECT_EQ(characterCount(line), 40u) << line;
        EXPECT_EQ(line.rfind("IMG_nnnn", 0), 0u) << line;
        ASSERT_GT(line.size(), c.end.size());
        EXPECT_EQ(line.substr(line.size() - c.end.size()), c.end) << line;
        stepSave();
    }
}

// A photo in a folder thousands of bytes deep whose retouched name is too
// long for the file system: the failure toast gave the whole path first and
// was cut at what a toast holds, before the name's end and the reason. The
// path is now shortened in the middle; the name's end and the reason stay.
TEST_F(StandaloneSave, AFailureForAFileThousandsOfBytesDeepKeepsItsNameAndReason)
{
    std::string deep = folder.path();
    while (deep.size() + 151 < 3790)
        deep += "/" + std::string(100, 'd');
    deep += "/" + std::string(3790 - deep.size() - 1, 'e');
    ASSERT_TRUE(std::filesystem::create_directories(deep));
    photo = deep + "/" + std::string(246, 'r') + ".png";
    ASSERT_TRUE(engine_test::writeSolidImage(photo, 48, 32, 200, 150, 100));
    ASSERT_TRUE(engine.LoadMainTextureFromFile(photo)) << engine.intakeFailure;

    const SaveCase cases[] = {
        {"save beside the photo", false, "", "rrrrrrrr_retouched.png: "},
        {"save as a name too long", true, deep + "/" + std::string(250, 's') + "_retouched.png",
         "ssssssss_retouched.png: "},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        ImGui::RemoveAllNotifications();
        chosen = c.chosen;
        clickRowButton(c.saveAs);
        ASSERT_TRUE(engine.saving);
        stepSave();
        const std::vector<std::string> shown = toastTexts();
        ASSERT_EQ(shown.size(), 1u);
        const std::string& text = shown[0];
        EXPECT_EQ(text.rfind("Saving failed! | Image not saved - the file could not be written: " + folder.path(), 0),
                  0u)
            << text;
        EXPECT_NE(text.find(c.end), std::string::npos) << text;
        const std::string reason = "(File name too long)";
        ASSERT_GT(text.size(), reason.size());
        EXPECT_EQ(text.substr(text.size() - reason.size()), reason) << text;
    }
}

TEST_F(StandaloneSave, ClosingTheWindowFinishesTheSaveAskedForOrSaysItWasNotDone)
{
    struct Case {
        std::string name;
        bool saveAs;
        // Asked for while the photo's prediction ran: the save waits for it.
        bool predictionRunning;
        bool computeSucceeds;
    };
    const Case cases[] = {
        {"save", false, false, true},
        {"save as", true, false, true},
        {"save while predicting", false, true, true},
        {"save as while predicting", true, true, true},
        {"save that cannot compute", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.status = EngineStatus::Running;
        engine.computeSucceeds = c.computeSucceeds;
        const std::string target =
            c.saveAs ? folder.file(c.name + ".tif") : folder.file("Retouched/portrait_retouched.png");
        std::remove(target.c_str());
        chosen = c.saveAs ? target : "";

        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        if (c.predictionRunning) {
            engine.editResult = [released](image_template<float>&) { released.wait(); };
            engine.StartNetProcessingInThread();
        }
        clickRowButton(c.saveAs);
        ASSERT_EQ(engine.saving, !c.predictionRunning);
        release.set_value();

        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        engine.Close();
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        engine.editResult = nullptr;

        EXPECT_EQ(engine.status.load(), EngineStatus::Closed);
        EXPECT_FALSE(engine.saving);
        EXPECT_FALSE(engine.netThread.joinable());
        EXPECT_TRUE(toastTexts().empty());
        if (c.computeSucceeds) {
            EXPECT_EQ(FreeImage_GetFileType(target.c_str(), 0), c.saveAs ? FIF_TIFF : FIF_PNG);
            EXPECT_NE(out.find("The retouched photo was saved to " + target + "\n"), std::string::npos) << out;
            EXPECT_EQ(err, "");
        } else {
            EXPECT_FALSE(testing_support::fileExists(target));
            EXPECT_EQ(err, "The photo was not saved to " + target + ": the result could not be computed\n");
        }
    }
}

TEST_F(StandaloneSave, AWindowWithoutASaveClosesQuietly)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    engine.Close();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(engine.status.load(), EngineStatus::Closed);
    EXPECT_FALSE(testing_support::fileExists(folder.file("Retouched")));
}

TEST(NewImageFile, IsWrittenOnlyWhereNothingIs)
{
    TempDir folder;
    FIBITMAP* bitmap = FreeImage_Allocate(8, 6, 24);
    ASSERT_NE(bitmap, nullptr);

    const std::string fresh = folder.file("fresh.png");
    std::string why;
    EXPECT_EQ(writeNewImageFile(bitmap, FIF_PNG, fresh, 0, why), NewFileResult::Written) << why;
    EXPECT_EQ(FreeImage_GetFileType(fresh.c_str(), 0), FIF_PNG);

    const std::string kept = folder.file("kept.png");
    testing_support::writeFile(kept, "somebody's file");
    EXPECT_EQ(writeNewImageFile(bitmap, FIF_PNG, kept, 0, why), NewFileResult::AlreadyExists);
    EXPECT_EQ(testing_support::readFile(kept), "somebody's file");

    // A link, even one leading nowhere, is something there: never written through.
    const std::string link = folder.file("link.png");
    ASSERT_EQ(symlink(folder.file("nowhere.png").c_str(), link.c_str()), 0);
    EXPECT_EQ(writeNewImageFile(bitmap, FIF_PNG, link, 0, why), NewFileResult::AlreadyExists);
    EXPECT_FALSE(testing_support::fileExists(folder.file("nowhere.png")));

    EXPECT_EQ(writeNewImageFile(bitmap, FIF_PNG, folder.file("missing/x.png"), 0, why), NewFileResult::Failed);
    EXPECT_NE(why.find("No such file or directory"), std::string::npos) << why;
    // Nothing half-written is left behind.
    EXPECT_EQ(testing_support::folderEntries(folder.path()),
              (std::set<std::string>{"fresh.png", "kept.png", "link.png"}));
    FreeImage_Unload(bitmap);
}

// A stop of the list asked for before the file has its name, at any of the
// writer's questions (the last one just before that name is given), leaves
// no file and nothing hidden; a stop after that comes too late to matter.
TEST(NewImageFile, IsNotWrittenWhenNoLongerWantedBeforeItHasItsName)
{
    FIBITMAP* bitmap = FreeImage_Allocate(8, 6, 24);
    ASSERT_NE(bitmap, nullptr);
    for (const int noAtQuestion : {1, 2, 3, 0}) {
        SCOPED_TRACE(noAtQuestion);
        TempDir folder;
        const std::string path = folder.file("photo_retouched.png");
        int questions = 0;
        std::string why;
        const NewFileResult result = writeNewImageFile(bitmap, FIF_PNG, path, 0, why, [&] {
            return ++questions != noAtQuestion;
        });
        if (noAtQuestion == 0) {
            EXPECT_EQ(result, NewFileResult::Written) << why;
            EXPECT_EQ(questions, 3);
            EXPECT_EQ(FreeImage_GetFileType(path.c_str(), 0), FIF_PNG);
        } else {
            EXPECT_EQ(result, NewFileResult::Stopped) << why;
            EXPECT_EQ(questions, noAtQuestion);
            EXPECT_EQ(testing_support::folderEntries(folder.path()), std::set<std::string>{});
        }
    }
    FreeImage_Unload(bitmap);
}

} // namespace
