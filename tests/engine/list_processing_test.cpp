// Processing an image list with the product's engine and real networks (the
// model writer's): every photo with its own face-size estimate and the bound
// strength, outputs in a "Retouched" folder beside the photos, an existing
// output kept byte for byte, failures reported after the run, Cancel and
// Resume as the progress window does them, and closing the list mid-run.
#include "engine/ImGuiToast.h"
#include "engine/PhotoMemory.h"
#include "engine/SaveFormats.h"
#include "engine/one_line.h"
#include "product/PhotoCreator.h"
#include "tests/engine/bundle_models.h"
#include "tests/engine/headless_ui.h"
#include "tests/engine/hooked_creator.h"
#include "tests/engine/image_list_support.h"
#include "tests/support/memory_texture_store.h"
#include "tests/support/test_support.h"
#include "utils/settings_store.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using engine_test::BundleModel;
using engine_test::HeadlessUi;
using testing_support::MemoryTextureStore;
using testing_support::TempDir;

namespace {

// Where ListCreator holds a list's photo: at the first tile of its
// computation, with its result complete, or in the middle of writing its
// file (encoded, not yet named).
enum class Hold { AtFirstTile, WithResult, InWrite };

// The product's engine in standalone mode, reporting the estimate of every
// photo it opens and able to hold a list's photo.
class ListCreator : public PhotoCreator {
public:
    ListCreator() : PhotoCreator(true)
    {
        imageList.onWriteCheck = [this] {
            if (holdAt == Hold::InWrite && currentRun == holdRun && !held)
                hold();
        };
    }
    // A list's thread runs this object's UpdateImage: it is stopped before
    // the members go, as every engine that runs lists must.
    ~ListCreator() override { ClearBatching(); }

    // Estimates of the photos opened, in order (window's thread).
    std::vector<float> estimates;
    // The photo of the forced run (the list's computation) with this number
    // waits at `holdAt` until the status leaves Running; 0 holds none.
    std::atomic<int> holdRun{0};
    std::atomic<Hold> holdAt{Hold::AtFirstTile};
    std::atomic<bool> held{false};
    std::atomic<int> forcedRuns{0};

    bool PostLoadTexture() override
    {
        estimates.push_back(faceSizeEstimate);
        return PhotoCreator::PostLoadTexture();
    }

    // A photo this wide is refused as the memory check refuses one too
    // large for the memory left (needing 3.82 GB where 3.79 GB are left).
    int refusedWidth = 0;
    bool LoadTexture(float* data, int width, int height, int channels) override
    {
        if (width != refusedWidth)
            return PhotoCreator::LoadTexture(data, width, height, channels);
        const std::string problem = photoMemoryProblem(width, height, 3'820'000'000, 3'790'000'000);
        return refusePhoto(problem, "The image could not be loaded: " + problem + ".");
    }

    void UpdateImage(bool display, ProgressCallback callback, bool force) override
    {
        if (!force) {
            PhotoCreator::UpdateImage(display, callback, force);
            return;
        }
        currentRun = ++forcedRuns;
        PhotoCreator::UpdateImage(display, &ListCreator::tile, force);
        if (holdAt == Hold::WithResult && currentRun == holdRun)
            hold();
    }

private:
    static void tile(void* context, float percent)
    {
        ListCreator& self = *static_cast<ListCreator*>(context);
        if (percent == 0.0f && self.holdAt == Hold::AtFirstTile && self.currentRun == self.holdRun)
            self.hold();
    }

    void hold()
    {
        held = true;
        engine_test::waitWhileRunning(status);
    }

    std::atomic<int> currentRun{0};
};

struct Photo {
    std::string name;
    int width;
    int height;
    uint8_t red;
};

class ListProcessing : public ::testing::Test {
protected:
    void SetUp() override
    {
        MemoryTextureStore::reset();
        ImGui::RemoveAllNotifications();
        setToReg("Corvalle Mirevo", "DISABLE_GPU", "1");
        engine = std::make_unique<ListCreator>();
        ASSERT_TRUE(engine_test::loadNetworks(*engine, retouch.name(), faceSize.name()));
        engine->metalDevice = engine_test::kFakeDevice;
        engine->SetAlpha(strength);
    }
    void TearDown() override
    {
        engine.reset();
        ImGui::RemoveAllNotifications();
    }

    // Writes the photos, lists them and waits for their thumbnails.
    void listPhotos(const std::vector<Photo>& photos)
    {
        for (const Photo& photo : photos) {
            const std::string path = folder.file(photo.name);
            ASSERT_TRUE(engine_test::writeSolidImage(path, photo.width, photo.height, photo.red, 120, 30));
            engine->AddImageToListFiles(path);
        }
        engine->LoadBatching();
        ASSERT_TRUE(engine_test::framesUntil(ui, *engine, [&] { return engine_test::everyThumbnailMade(*engine); }));
        ASSERT_EQ(engine->batchState, 2);
    }

    // Frames until the run has ended, noting every status line shown.
    void runToTheEnd()
    {
        ASSERT_TRUE(engine_test::framesUntil(ui, *engine, [&] {
            if (!engine->statusText.empty() &&
                (shownStatus.empty() || shownStatus.back() != engine->statusText))
                shownStatus.push_back(engine->statusText);
            return engine->batchState != 3;
        }));
    }

    // Starts the run and frames until the photo of its computation number
    // `run` waits at `at`.
    void startAndHold(int run, Hold at = Hold::AtFirstTile)
    {
        engine->holdAt = at;
        engine->holdRun = run;
        engine->startListProcessing();
        // A run that never reaches the hold ends: the test fails then, not
        // at the frames' time limit.
        ASSERT_TRUE(engine_test::framesUntil(ui, *engine, [&] { return engine->held || engine->batchState != 3; }));
        ASSERT_TRUE(engine->held.load()) << "the photo was never held";
    }

    std::vector<int> entryStates() { return engine_test::entryStates(*engine); }

    std::string output(const std::string& stem) { return folder.file("Retouched/" + stem + "_retouched.png"); }

    // Three photos; the progress window's Cancel while the second one is
    // held at `at`, then " Resume ". The stopped photo is not written, nor
    // any part of it, whether its computation was stopped, had its result
    // already or its file was being written.
    void cancelTheSecondPhotoAndResume(Hold at)
    {
        listPhotos({{"a.png", 96, 64, 77}, {"b.png", 80, 60, 51}, {"c.png", 64, 64, 13}});
        ASSERT_NO_FATAL_FAILURE(startAndHold(2, at));

        // The progress window's Cancel in state 3.
        engine->status = EngineStatus::Aborted;
        engine->stopListProcessing();
        engine->status = EngineStatus::Running;

        EXPECT_EQ(engine->batchState, 4);
        EXPECT_EQ(entryStates(), (std::vector<int>{4, 0, 0}));
        EXPECT_TRUE(testing_support::fileExists(output("a")));
        EXPECT_FALSE(testing_support::fileExists(output("b"))) << "the stopped photo was written";
        EXPECT_FALSE(testing_support::fileExists(output("c")));
        EXPECT_EQ(testing_support::folderEntries(folder.file("Retouched")),
                  (std::set<std::string>{"a_retouched.png"}))
            << "a part of the stopped photo's file is left";
        expectIdle();

        engine->holdRun = 0;
        engine->startListProcessing();
        runToTheEnd();
        EXPECT_EQ(entryStates(), (std::vector<int>{4, 4, 4}));
        EXPECT_EQ(engine->batchState, 6);
        EXPECT_TRUE(testing_support::fileExists(output("b")));
        EXPECT_TRUE(testing_support::fileExists(output("c")));
        EXPECT_EQ(engine->forcedRuns.load(), 4) << "a, the stopped b, b and c";
        expectIdle();
    }

    // A resolution change stops the list while the status is Running, with
    // the first photo held at `at`: nothing of it is written.
    void stopForAResolutionChange(Hold at)
    {
        listPhotos({{"a.png", 96, 64, 77}, {"b.png", 80, 60, 51}});
        ASSERT_NO_FATAL_FAILURE(startAndHold(1, at));
        engine->batchState = 4;
        engine->stopListProcessing();

        EXPECT_EQ(engine->batchState, 4);
        EXPECT_EQ(entryStates(), (std::vector<int>{0, 0}));
        EXPECT_EQ(testing_support::folderEntries(folder.file("Retouched")), std::set<std::string>{})
            << "the stopped photo's file or a part of it is left";
        expectIdle();
    }

    void expectIdle()
    {
        EXPECT_FALSE(engine->busy.load());
        EXPECT_EQ(engine->pendingPredictions.load(), 0);
        EXPECT_FALSE(engine->batchThread.joinable());
        EXPECT_TRUE(engine->statusText.empty());
        EXPECT_EQ(engine->imageHandler.image.data, nullptr) << "the run's photo stays open";
        EXPECT_EQ(engine->status.load(), EngineStatus::Running);
    }

    BundleModel retouch{"retouch", engine_test::linearRetouchModel(0.2f, 0.1f, -0.3f, 0.05f)};
    // The estimate is the photo's mean red: each photo gets one of its own.
    BundleModel faceSize{"facesize", engine_test::meanRedFaceSizeModel()};
    float strength = 1.5f;
    TempDir folder;
    HeadlessUi ui;
    std::unique_ptr<ListCreator> engine;
    std::vector<std::string> shownStatus;
};

// The green channel of the middle pixel of an 8-bit file (the listed photos
// are green 120 throughout, where the retouch shows most), or -1.
int middleGreen(const std::string& path)
{
    FIBITMAP* bitmap = FreeImage_Load(FIF_PNG, path.c_str(), 0);
    if (!bitmap)
        return -1;
    RGBQUAD colour{};
    FreeImage_GetPixelColor(bitmap, FreeImage_GetWidth(bitmap) / 2, FreeImage_GetHeight(bitmap) / 2, &colour);
    FreeImage_Unload(bitmap);
    return colour.rgbGreen;
}

TEST_F(ListProcessing, EveryPhotoGetsItsOwnEstimateAndAnExistingOutputIsKept)
{
    listPhotos({{"a.png", 96, 64, 77}, {"b.png", 80, 60, 51}, {"c.png", 64, 64, 13}});
    ASSERT_EQ(mkdir(folder.file("Retouched").c_str(), 0777), 0);
    testing_support::writeFile(output("b"), "an earlier result, kept as it is");

    engine->startListProcessing();
    EXPECT_EQ(engine->batchState, 3);
    EXPECT_TRUE(engine->busy.load());
    runToTheEnd();

    EXPECT_EQ(entryStates(), (std::vector<int>{4, 3, 4}));
    EXPECT_EQ(engine->batchState, 6) << "every entry is done";
    EXPECT_EQ(testing_support::readFile(output("b")), "an earlier result, kept as it is");
    // b was never opened: its output was there.
    ASSERT_EQ(engine->estimates.size(), 2u);
    EXPECT_NEAR(engine->estimates[0], 77.0f / 255.0f, 0.01f);
    EXPECT_NEAR(engine->estimates[1], 13.0f / 255.0f, 0.01f);
    for (const char* stem : {"a", "c"}) {
        const int green = middleGreen(output(stem));
        EXPECT_GE(green, 0) << stem << " not written";
        EXPECT_GT(std::abs(green - 120), 3) << stem << " not retouched";
    }
    EXPECT_EQ(shownStatus.front(), "a.png (1 of 3)");
    EXPECT_EQ(shownStatus.back(), "c.png (3 of 3)");
    expectIdle();
    EXPECT_TRUE(ImGui::NotificationsSnapshot().empty()) << ImGui::NotificationsSnapshot()[0].content;
}

TEST_F(ListProcessing, UsesTheBoundStrength)
{
    strength = 0.0f;
    listPhotos({{"plain.png", 64, 48, 140}});
    engine->startListProcessing();
    runToTheEnd();
    EXPECT_NEAR(middleGreen(output("plain")), 120, 1) << "strength 0 leaves the photo as it is";
}

TEST_F(ListProcessing, CancelStopsThePhotoInProgressAndResumeFinishesTheRest)
{
    cancelTheSecondPhotoAndResume(Hold::AtFirstTile);
}

TEST_F(ListProcessing, ACancelOnceThePhotoInProgressHasItsResultWritesNothingEither)
{
    cancelTheSecondPhotoAndResume(Hold::WithResult);
}

TEST_F(ListProcessing, ACancelWhileThePhotoInProgressIsWrittenLeavesNoFileOfIt)
{
    cancelTheSecondPhotoAndResume(Hold::InWrite);
}

TEST_F(ListProcessing, AStopWithTheStatusRunningHoldsAbortedUntilTheJoin)
{
    stopForAResolutionChange(Hold::AtFirstTile);
}

// Its file would have the old face size, beside the others' new one.
TEST_F(ListProcessing, AResolutionChangeWhileThePhotoInProgressIsWrittenLeavesNoFileOfIt)
{
    stopForAResolutionChange(Hold::InWrite);
}

TEST_F(ListProcessing, FailedFilesAreReportedAfterTheRunWhichGoesOn)
{
    const std::string blocked = folder.file("blocked");
    ASSERT_EQ(mkdir(blocked.c_str(), 0777), 0);
    // "Retouched" is a file there, so no output folder can be made beside d.png.
    testing_support::writeFile(blocked + "/Retouched", "not a folder");
    listPhotos({{"gone.png", 40, 30, 60}, {"ok.png", 40, 30, 60}, {"blocked/d.png", 40, 30, 60}});
    std::remove(folder.file("gone.png").c_str());

    engine->startListProcessing();
    runToTheEnd();

    EXPECT_EQ(entryStates(), (std::vector<int>{0, 4, 0}));
    EXPECT_EQ(engine->batchState, 4) << "the failed entries can be tried again";
    const std::vector<ImGuiToast> toasts = ImGui::NotificationsSnapshot();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_STREQ(toasts[0].title, "Corvalle Mirevo Error");
    EXPECT_EQ(std::string(toasts[0].content),
              "These photos could not be processed:\ngone.png: the photo could not be opened (No such file or "
              "directory)\nd.png: the folder " +
                  blocked + "/Retouched could not be made (a file of that name is in the way)");
    EXPECT_EQ(toasts[0].dismissTime, 36000000);
    expectIdle();
}

// A photo the memory cannot hold is named once, in the run's summary, with
// its reason: it was said to be unreadable, and the engine's own error
// followed as a second toast without the photo's name.
TEST_F(ListProcessing, APhotoTheMemoryCannotHoldIsNamedOnceWithItsReason)
{
    engine->refusedWidth = 90;
    listPhotos({{"big.png", 90, 60, 60}, {"ok.png", 40, 30, 60}});
    engine->startListProcessing();
    runToTheEnd();

    EXPECT_EQ(entryStates(), (std::vector<int>{0, 4}));
    const std::vector<ImGuiToast> toasts = ImGui::NotificationsSnapshot();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(std::string(toasts[0].content),
              "These photos could not be processed:\nbig.png: the photo could not be opened (the photo (90 x 60 "
              "pixels) needs about 3.9 GB of memory, more than the 3.7 GB this process may still use)");
    EXPECT_FALSE(engine->errorFlag) << "a second toast would follow once the window draws again";
    expectIdle();
}

// Photos of one name from several folders: the summary names a failed one by
// its path (by its name alone it could be any of them), shortened in the
// middle to the 80 characters of a toast's line; a name listed once stays a
// name. The failed photo's folder has a name long enough that its path is
// shortened wherever the test's temporary folder lies.
TEST_F(ListProcessing, AFailedPhotoSharingItsNameWithAnotherIsNamedByItsPath)
{
    const std::string longFolder = "photos of the same name from a second card, whose path no line of a toast holds";
    ASSERT_EQ(mkdir(folder.file("a").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(folder.file(longFolder).c_str(), 0777), 0);
    listPhotos({{"a/same.png", 40, 30, 60}, {longFolder + "/same.png", 40, 30, 60}, {"gone.png", 40, 30, 60}});
    const std::string failed = folder.file(longFolder + "/same.png");
    std::remove(failed.c_str());
    std::remove(folder.file("gone.png").c_str());

    engine->startListProcessing();
    runToTheEnd();

    EXPECT_EQ(entryStates(), (std::vector<int>{4, 0, 0}));
    const std::vector<ImGuiToast> toasts = ImGui::NotificationsSnapshot();
    ASSERT_EQ(toasts.size(), 1u);
    ASSERT_GT(characterCount(failed), 80u);
    const std::string label = shortenedInTheMiddle(failed, 80);
    EXPECT_EQ(std::string(toasts[0].content),
              "These photos could not be processed:\n" + label +
                  ": the photo could not be opened (No such file or directory)\ngone.png: the photo could not be "
                  "opened (No such file or directory)");
    expectIdle();
}

// Many failures with long names: the progress line shortens each name in the
// middle, and the summary names the first few and counts the rest, so the
// toast stays within the editor and within what a toast holds.
TEST_F(ListProcessing, ManyFailingPhotosWithLongNamesKeepTheProgressLineAndTheSummaryReadable)
{
    std::vector<Photo> photos;
    for (int i = 0; i < 25; ++i)
        photos.push_back({"Фотография с отпуска на море, ёлка и снег " + std::to_string(i) + ".png", 40, 30, 60});
    listPhotos(photos);
    for (const Photo& photo : photos)
        std::remove(folder.file(photo.name).c_str());

    engine->startListProcessing();
    runToTheEnd();

    const std::vector<ImGuiToast> toasts = ImGui::NotificationsSnapshot();
    ASSERT_EQ(toasts.size(), 1u);
    const std::string text = toasts[0].content;
    EXPECT_EQ(text.rfind("These photos could not be processed:\nФотография с отпуска на море, ёлка и снег 0.png: ", 0),
              0u)
        << text;
    EXPECT_NE(text.find("снег 7.png"), std::string::npos) << text;
    EXPECT_EQ(text.find("снег 8.png"), std::string::npos) << text;
    // The progress window's line shortens the long names in the middle.
    ASSERT_FALSE(shownStatus.empty());
    for (const std::string& status : shownStatus) {
        EXPECT_EQ(status.rfind("Фотография с отпуска\xE2\x80\xA6", 0), 0u) << status;
        EXPECT_EQ(status.substr(status.size() - 7), " of 25)") << status;
    }
    const std::string ending = "\n... and 17 more.";
    ASSERT_GT(text.size(), ending.size());
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending) << text;
    expectIdle();
}

// Nine photos of 75-character names in a format not written: each line gave
// the whole name and the whole list of formats written, and the summary ran
// past the editor's top. Each name is shortened in the middle, keeping its
// end, and the list is said once, at the end.
TEST_F(ListProcessing, ASummaryOfLongNamesShortensThemAndListsTheFormatsWrittenOnce)
{
    const std::string stem = "IMG_20240612_183245_HDR_portrait_final_final_v3_edited_by_anna";
    std::vector<Photo> photos;
    for (int i = 2; i <= 10; ++i)
        photos.push_back({stem + " (copy " + std::to_string(i) + ").gif", 40, 30, 60});
    listPhotos(photos);

    engine->startListProcessing();
    runToTheEnd();

    const std::vector<ImGuiToast> toasts = ImGui::NotificationsSnapshot();
    ASSERT_EQ(toasts.size(), 1u);
    const std::string text = toasts[0].content;
    const std::string refusal = ": GIF is not among the formats written";
    EXPECT_NE(text.find("\nIMG_20240612_183245_HDR_p\xE2\x80\xA6ted_by_anna (copy 2).gif" + refusal + "\n"),
              std::string::npos)
        << text;
    for (int i = 3; i <= 10; ++i)
        EXPECT_NE(text.find("_by_anna (copy " + std::to_string(i) + ").gif" + refusal), std::string::npos) << text;
    EXPECT_EQ(text.find(stem), std::string::npos) << "no name is given whole: " << text;
    EXPECT_EQ(text.find("the formats written are"), text.rfind("the formats written are")) << text;
    const std::string ending = refusal + "; the formats written are " + writtenFormatsText();
    ASSERT_GT(text.size(), ending.size());
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending) << text;
    expectIdle();
}

// Refused before any retouch, with the reasons the other ways in give, and
// without an empty output folder left behind.
TEST_F(ListProcessing, APhotoTooSmallOrForAFormatThatCannotHoldTheResultIsRefusedUpFront)
{
    ASSERT_EQ(mkdir(folder.file("odd").c_str(), 0777), 0);
    // A PNG by its contents: read, but its result would be a GIF.
    listPhotos({{"odd/tiny.png", 4, 4, 60}, {"odd/still.gif", 40, 30, 60}});

    engine->startListProcessing();
    runToTheEnd();

    EXPECT_EQ(entryStates(), (std::vector<int>{0, 0}));
    const std::vector<ImGuiToast> toasts = ImGui::NotificationsSnapshot();
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(std::string(toasts[0].content),
              "These photos could not be processed:\ntiny.png: the photo is too small: 4 x 4 pixels; it needs more "
              "than 4 pixels on at least one side\nstill.gif: GIF is not among the formats written; the "
              "formats written are " +
                  writtenFormatsText());
    EXPECT_FALSE(testing_support::fileExists(folder.file("odd/Retouched")));
    expectIdle();

    // " Resume " tries them again: its summary replaces the first.
    engine->startListProcessing();
    runToTheEnd();
    EXPECT_EQ(ImGui::NotificationsSnapshot().size(), 1u);
    EXPECT_NE(ImGui::NotificationsSnapshot()[0].id, toasts[0].id);
}

TEST_F(ListProcessing, ClosingTheListMidRunStopsAndJoinsBeforeTheEntriesGo)
{
    listPhotos({{"a.png", 96, 64, 77}, {"b.png", 80, 60, 51}});
    ASSERT_NO_FATAL_FAILURE(startAndHold(1));
    std::vector<void*> thumbnails;
    for (const BatchImage& entry : engine->batchImages)
        thumbnails.push_back(entry.texture);

    engine->ClearBatching();
    EXPECT_TRUE(entryStates().empty());
    EXPECT_EQ(engine->batchState, 0);
    EXPECT_FALSE(testing_support::fileExists(output("a")));
    for (void* thumbnail : thumbnails)
        EXPECT_FALSE(MemoryTextureStore::holds(thumbnail));
    expectIdle();
}

TEST_F(ListProcessing, DeletingTheEngineMidRunEndsTheRunFirst)
{
    listPhotos({{"a.png", 96, 64, 77}, {"b.png", 80, 60, 51}});
    ASSERT_NO_FATAL_FAILURE(startAndHold(1));
    engine.reset();
    EXPECT_FALSE(testing_support::fileExists(output("a")));
}

// The product's own engine, with no subclass to stop the run for it: its
// destructor ends the list's thread before the product's buffers and kernels
// go (the sanitizer builds catch the run touching them).
TEST_F(ListProcessing, DeletingTheProductEngineMidRunEndsTheRunFirst)
{
    listPhotos({{"a.png", 96, 64, 77}, {"b.png", 80, 60, 51}});
    auto product = std::make_unique<PhotoCreator>(true);
    ASSERT_TRUE(engine_test::loadNetworks(*product, retouch.name(), faceSize.name()));
    product->metalDevice = engine_test::kFakeDevice;
    for (const BatchImage& entry : engine->batchImages)
        product->AddImageToListFiles(entry.path);
    engine.reset();
    product->LoadBatching();
    ASSERT_TRUE(engine_test::framesUntil(ui, *product, [&] { return product->batchState == 2; }));
    product->startListProcessing();
    ASSERT_TRUE(engine_test::framesUntil(ui, *product, [&] { return product->batchThread.joinable(); }));
    product.reset();
    EXPECT_FALSE(testing_support::fileExists(output("b")));
}

} // namespace
