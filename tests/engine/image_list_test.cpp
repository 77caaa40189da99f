// The image list: entries and their names, thumbnails made by the loader
// thread (sizes, unreadable files, the state it sets), the strip's clicks
// (opening a photo, deleting an entry, the open photo closing), drops, and
// clearing the list.
#include "engine/ImGuiToast.h"
#include "engine/PhotoEngine.h"
#include "engine/Thumbnail.h"
#include "tests/engine/headless_ui.h"
#include "tests/engine/image_list_support.h"
#include "tests/support/crafted_images.h"
#include "tests/support/memory_texture_store.h"
#include "tests/support/test_support.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <sys/stat.h>

#include <cfloat>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using engine_test::HeadlessUi;
using engine_test::kFakeDevice;
using testing_support::MemoryTextureStore;
using testing_support::TempDir;

namespace {

// Each test gets a fresh engine, temporary folder and headless window; the texture store's count
// and the toast list start empty, so counts and messages belong to that test.
class ImageList : public ::testing::Test {
protected:
    void SetUp() override
    {
        MemoryTextureStore::reset();
        ImGui::RemoveAllNotifications();
        engine.standaloneMode = true;
        engine.productTitle = "Corvalle Mirevo";
        // Non-null, so the in-memory store makes textures for the thumbnails.
        engine.metalDevice = kFakeDevice;
    }
    void TearDown() override { ImGui::RemoveAllNotifications(); }

    std::string image(const std::string& name, int width, int height, int format = FIF_PNG)
    {
        const std::string path = folder.file(name);
        // Every fixture image is solid red, which LoaderMakesThumbnailsOfTheBoundedSizes checks at
        // the texture's middle pixel.
        EXPECT_TRUE(engine_test::writeSolidImage(path, width, height, 255, 0, 0, format)) << path;
        return path;
    }

    void addAndLoad(const std::vector<std::string>& paths)
    {
        for (const std::string& path : paths)
            engine.AddImageToListFiles(path);
        // LoadBatching starts the loader thread; waiting for endThread means the loader has made
        // every thumbnail it is going to make.
        engine.LoadBatching();
        ASSERT_TRUE(engine_test::loaderEnded(engine));
        // Dropping unreadable files is the window's part.
        engine_test::stripFrame(ui, engine);
    }

    std::vector<BatchImage> entries()
    {
        std::lock_guard<std::mutex> lock(engine.imageList.lock);
        // The copy is taken under the lock, so the loader thread cannot change the list partway
        // through it.
        return engine.batchImages;
    }

    TempDir folder;
    HeadlessUi ui;
    PhotoEngine engine;
};

TEST(ThumbnailSize, IsAtMost200HighAndAtMostTheWidthLimitWithTheAspectKept)
{
    struct Case {
        int width, height, thumbWidth, thumbHeight;
    };
    // 4000 x 3000 gives 200 high and 4000 * 200 / 3000 = 266.67 wide, kept as 266; 3000 x 4000
    // gives 3000 * 200 / 4000 = 150; 10 x 100000 scales to 0.02 wide, which is raised to 1.
    const Case cases[] = {
        {4000, 3000, 266, 200},
        {300, 150, 300, 150},   // 200 px high or less: its own size
        {200, 200, 200, 200},
        {3000, 4000, 150, 200},
        {20000, 150, kMaxThumbnailWidth, 12}, // a strip: its width bounded too
        {100000, 1000, kMaxThumbnailWidth, 16},
        {10, 100000, 1, 200}, // never below one pixel
        {1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        const ThumbnailSize size = thumbnailSizeFor(c.width, c.height);
        EXPECT_EQ(size.width, c.thumbWidth) << c.width << " x " << c.height;
        EXPECT_EQ(size.height, c.thumbHeight) << c.width << " x " << c.height;
    }
}

TEST_F(ImageList, KeepsOneEntryPerPathNamedOnOneLineAfterTheLastSeparatorOfEitherKind)
{
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"/photos/a.jpg", "a.jpg"},   {"C:\\photos\\a.jpg", "a.jpg"}, {"plain.jpg", "plain.jpg"},
        {"/mixed\\dir/b.png", "b.png"}, {"C:\\x/y\\c.tif", "c.tif"},
        // A name is one line of text, whatever bytes the file system allows.
        {"/photos/two\nlines\x1b.jpg", "two?lines?.jpg"},
    };
    for (const Case& c : cases)
        engine.AddImageToListFiles(c.path);
    // Both calls repeat earlier paths, so the list keeps just the six entries from the cases, in
    // the order they were first added.
    engine.AddImageToListFiles("/photos/a.jpg");
    engine.AddImageToListFiles("C:\\photos\\a.jpg");

    const std::vector<BatchImage> listed = entries();
    ASSERT_EQ(listed.size(), std::size(cases));
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].path, cases[i].path);
        EXPECT_EQ(listed[i].name, cases[i].name);
        EXPECT_EQ(listed[i].texture, nullptr);
        // Adding only lists the path: the entry has no texture and state 0.
        EXPECT_EQ(listed[i].state, 0);
    }
    EXPECT_EQ(engine.batchState, 0) << "adding does not start a list";
}

TEST_F(ImageList, LoaderMakesThumbnailsOfTheBoundedSizes)
{
    // The camera file is saved as JPEG and the others as PNG.
    addAndLoad({image("camera.jpg", 4000, 3000, FIF_JPEG), image("low.png", 300, 150), image("strip.png", 20000, 150)});

    const std::vector<BatchImage> listed = entries();
    ASSERT_EQ(listed.size(), 3u);
    const int expected[3][2] = {{266, 200}, {300, 150}, {kMaxThumbnailWidth, 12}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(listed[i].thumbWidth, expected[i][0]) << listed[i].name;
        EXPECT_EQ(listed[i].thumbHeight, expected[i][1]) << listed[i].name;
        const auto texture = MemoryTextureStore::texture(listed[i].texture);
        ASSERT_TRUE(texture.has_value()) << listed[i].name;
        EXPECT_EQ(texture->width, expected[i][0]);
        EXPECT_EQ(texture->height, expected[i][1]);
        // The solid red file, upright and opaque.
        const size_t middle = (size_t(texture->height / 2) * texture->width + texture->width / 2) * 4;
        // Red near full and green near zero, with slack for JPEG's lossy coding; alpha must be
        // exactly opaque.
        EXPECT_GE(texture->bytes[middle], 250) << listed[i].name;
        EXPECT_LE(texture->bytes[middle + 1], 5) << listed[i].name;
        EXPECT_EQ(texture->bytes[middle + 3], 255) << listed[i].name;
    }
    EXPECT_EQ(engine.batchState, 2);
}

TEST_F(ImageList, UnreadableFilesAreDroppedWithoutAMessage)
{
    const std::string junk = folder.file("junk.jpg");
    testing_support::writeFile(junk, "not an image at all");
    // missing.png is never written, so it cannot be opened at all.
    addAndLoad({junk, image("good.png", 40, 30), folder.file("missing.png")});

    const std::vector<BatchImage> listed = entries();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "good.png");
    EXPECT_EQ(engine.batchState, 2);
    EXPECT_FALSE(engine.errorFlag) << engine.errorText;
}

TEST_F(ImageList, AFifoAFolderAndAPhotoTooLargeToDecodeNeitherHoldNorEndTheLoader)
{
    const std::string pipe = folder.file("pipe.jpg");
    // Opening a FIFO that has no writer can block; even so, the loader must end within
    // loaderEnded's minute.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string directory = folder.file("folder.png");
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    const std::string huge = folder.file("huge.png");
    // This file is the one whose decoding is expected to fail for lack of memory, which gives the
    // message checked below.
    testing_support::writeFile(huge, testing_support::pngDeclaring(200000, 200000));
    addAndLoad({pipe, directory, huge, image("good.png", 40, 30)});

    const std::vector<BatchImage> listed = entries();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "good.png");
    EXPECT_TRUE(engine.errorFlag);
    EXPECT_EQ(engine.errorText, "Not enough memory RAM!");
}

TEST_F(ImageList, AListOfOnlyUnreadableFilesEndsInStateZeroAndTheStripGoes)
{
    const std::string junk = folder.file("junk.png");
    testing_support::writeFile(junk, "\x89PNG but no more");
    engine.AddImageToListFiles(junk);
    engine.AddImageToListFiles(folder.file("missing.tif"));
    engine.LoadBatching();
    ASSERT_TRUE(engine_test::loaderEnded(engine));
    // The loader alone already leaves state 0, before any frame runs.
    EXPECT_EQ(engine.batchState, 0);

    // This frame is what removes the unreadable entries from the list.
    engine_test::stripFrame(ui, engine);
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(engine.batchState, 0);
    EXPECT_FALSE(engine.errorFlag) << engine.errorText;
}

TEST_F(ImageList, TheLoaderMakesANewOrFinishedListReadyAndLeavesAnInterruptedOne)
{
    struct Case {
        int32_t before;
        int entryState;
        int32_t after;
        int entryAfter;
    };
    // Each case is {state before, entry state, state after, entry state after}: from 0 or 6 the
    // list ends in 2 and the entry is reset to 0, while states 4 and 2 are kept and the entry
    // keeps its state.
    const Case cases[] = {{0, 0, 2, 0}, {6, 4, 2, 0}, {4, 4, 4, 4}, {2, 3, 2, 3}};
    const std::string file = image("a.png", 40, 30);
    for (const Case& c : cases) {
        engine.ClearBatching();
        engine.AddImageToListFiles(file);
        // Written without the lock: the previous round's loader has ended, and this round's loader
        // starts only below.
        engine.batchImages[0].state = c.entryState;
        engine.batchState = c.before;
        engine.LoadBatching();
        ASSERT_TRUE(engine_test::loaderEnded(engine));
        EXPECT_EQ(engine.batchState, c.after) << "from state " << c.before;
        EXPECT_EQ(entries()[0].state, c.entryAfter) << "from state " << c.before;
    }
}

TEST_F(ImageList, AThumbnailOpensItsPhotoOnlyWhileTheListIsReadyOrInterrupted)
{
    const std::string file = image("a.png", 60, 40);
    addAndLoad({file});
    struct Case {
        int32_t state;
        bool opens;
    };
    // Only states 2 and 4 let the click open the photo.
    for (const Case c : {Case{2, true}, Case{4, true}, Case{3, false}, Case{6, false}}) {
        // The photo is closed before each click, so a click that opens nothing leaves currentPath
        // empty.
        engine.ClearImageData();
        engine.batchState = c.state;
        // This frame draws the child windows that thumbnailCentre looks up.
        engine_test::stripFrame(ui, engine);
        ImVec2 at;
        ASSERT_TRUE(engine_test::thumbnailCentre(0, at)) << "state " << c.state;
        engine_test::clickInStrip(ui, engine, at);
        EXPECT_EQ(engine.currentPath, c.opens ? file : std::string()) << "state " << c.state;
        EXPECT_EQ(engine.imageHandler.image.data != nullptr, c.opens) << "state " << c.state;
    }
    engine.ClearImageData();
}

TEST_F(ImageList, DeletingTheOpenPhotosEntryClosesThePhotoAndReleasesTheThumbnail)
{
    const std::string first = image("first.png", 60, 40);
    const std::string second = image("second.png", 50, 40);
    addAndLoad({first, second});
    // Kept so the texture pointers can still be checked after the entries change.
    const std::vector<BatchImage> before = entries();

    engine_test::stripFrame(ui, engine);
    ImVec2 at;
    ASSERT_TRUE(engine_test::thumbnailCentre(0, at));
    engine_test::clickInStrip(ui, engine, at);
    ASSERT_EQ(engine.currentPath, first);

    // While the list is processed the delete icon is not there.
    engine.batchState = 3;
    // The child window is still drawn in state 3, so the icon's place is known even though there
    // is no icon to click.
    ASSERT_TRUE(engine_test::deleteIconCentre(0, at));
    engine_test::clickInStrip(ui, engine, at);
    EXPECT_EQ(entries().size(), 2u);
    engine.batchState = 2;
    // Each click of its own: the second press of a double click deletes nothing.
    const auto pause = [&] {
        // Thirty frames pass before the next click, so it is not taken as the second press of a
        // double click.
        for (int frame = 0; frame < 30; ++frame)
            engine_test::stripFrame(ui, engine);
    };
    pause();

    engine_test::clickInStrip(ui, engine, at);
    const std::vector<BatchImage> after = entries();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].path, second);
    // Deleting the open photo's entry also closes the photo.
    EXPECT_TRUE(engine.currentPath.empty());
    EXPECT_EQ(engine.imageHandler.image.data, nullptr);
    // Only the deleted entry's texture is released; the other entry keeps its own.
    EXPECT_FALSE(MemoryTextureStore::holds(before[0].texture));
    EXPECT_TRUE(MemoryTextureStore::holds(before[1].texture));
    // The list stays in state 2 while entries remain.
    EXPECT_EQ(engine.batchState, 2);

    // The last entry goes: the list ends.
    pause();
    ASSERT_TRUE(engine_test::deleteIconCentre(0, at));
    engine_test::clickInStrip(ui, engine, at);
    EXPECT_TRUE(entries().empty());
    // Removing the last entry sets the list back to state 0.
    EXPECT_EQ(engine.batchState, 0);
}

// Thumbnails of one width: deleting one puts the next one's delete icon
// under the mouse, and the second press of a double click deleted that too.
TEST_F(ImageList, ADoubleClickOnADeleteIconDeletesOneEntry)
{
    // Equal widths mean that once entry a is gone, entry b's delete icon sits where entry a's was.
    addAndLoad({image("a.png", 60, 40), image("b.png", 60, 40), image("c.png", 60, 40)});
    engine_test::stripFrame(ui, engine);
    ImVec2 at;
    ASSERT_TRUE(engine_test::deleteIconCentre(0, at));
    engine_test::clickInStrip(ui, engine, at);
    ASSERT_EQ(entries().size(), 2u);
    // Same point, right after the first click: this is the second press of a double click, which
    // must delete nothing.
    engine_test::clickInStrip(ui, engine, at); // within the double-click time
    EXPECT_EQ(entries().size(), 2u);

    for (int frame = 0; frame < 30; ++frame) // half a second later
        engine_test::stripFrame(ui, engine);
    ASSERT_TRUE(engine_test::deleteIconCentre(0, at));
    engine_test::clickInStrip(ui, engine, at);
    EXPECT_EQ(entries().size(), 1u);
}

TEST_F(ImageList, AnEntryWithoutThumbnailShowsLoadingAndTakesNoRoom)
{
    // The file is never written and the loader never runs, so the entry has no texture; state 2
    // lets the strip draw it.
    engine.AddImageToListFiles(folder.file("later.png"));
    engine.batchState = 2;
    bool loading = false;
    unsigned unused = 0;
    unsigned x = 0;
    // DrawBatchImage is called on entry 0 alone, to read the loading flag it sets.
    ui.frame([&] { engine.DrawBatchImage(0, engine_test::kPanelHeight, loading, unused, x); });
    EXPECT_TRUE(loading);
    engine_test::stripFrame(ui, engine);
    ImVec2 at;
    // No child window was made for the entry, so it takes no room in the strip.
    EXPECT_FALSE(engine_test::thumbnailCentre(0, at));
}

// A processed entry says so over its thumbnail, whole and centred, also on a
// thumbnail narrower than the label (a tall portrait's), whose child window
// would otherwise cut it off.
TEST_F(ImageList, AProcessedEntrysLabelIsWholeAndCentredOnItsThumbnail)
{
    // All three are 200 high; the two narrower ones are the cases where the label is wider than
    // its thumbnail.
    addAndLoad({image("wide.png", 266, 200), image("portrait.png", 112, 200), image("narrow.png", 50, 200)});
    engine.batchState = 6;
    // Entry state 3 is labelled "Already exists" and entry state 4 "Completed".
    const std::pair<int, const char*> labels[] = {{3, "Already exists"}, {4, "Completed"}};
    for (size_t shown = 0; shown < 3; ++shown) {
        for (const auto& [state, label] : labels) {
            {
                std::lock_guard<std::mutex> lock(engine.imageList.lock);
                // One entry at a time gets the state and all others get 0, so the label found
                // belongs to entry `shown`.
                for (size_t i = 0; i < engine.batchImages.size(); ++i)
                    engine.batchImages[i].state = i == shown ? state : 0;
            }
            engine_test::stripFrame(ui, engine);
            ImVec2 thumbnail;
            ASSERT_TRUE(engine_test::thumbnailCentre(int(shown), thumbnail));
            const std::optional<ImVec2> at = ui.find(label);
            // On failure the last drawn line is printed, to show what was drawn instead.
            ASSERT_TRUE(at.has_value()) << label << " on entry " << shown << ": " << ui.drawnLines().back();
            // The label's found x must lie within 3 px of the thumbnail's centre.
            EXPECT_NEAR(at->x, thumbnail.x, 3.0f) << label << " on entry " << shown;
        }
    }
}

// A name wider than its thumbnail ran under the delete icon, cut mid-letter,
// its end (number, extension) lost: it is shortened in the middle instead.
TEST_F(ImageList, ANameTooWideForItsThumbnailKeepsItsEndClearOfTheDeleteIcon)
{
    const std::string longName = "a_very_long_file_name_that_goes_on_and_on_forever_2024.png";
    addAndLoad({image(longName, 112, 200), image("short.png", 266, 200)});
    engine_test::stripFrame(ui, engine);
    // The full long name must not be drawn as a line; the short name, on a 266-wide thumbnail, is
    // drawn whole.
    EXPECT_FALSE(ui.drew(longName));
    EXPECT_TRUE(ui.drew("short.png"));
    const std::vector<std::string> lines = ui.drawnLines();
    const auto label = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("a_very", 0) == 0;
    });
    ASSERT_NE(label, lines.end());
    EXPECT_GE(label->size(), 9u);
    // The shortened label still ends with the number and the extension.
    EXPECT_EQ(label->substr(label->size() - 8), "2024.png") << *label;

    ImVec2 icon;
    ASSERT_TRUE(engine_test::deleteIconCentre(0, icon));
    const std::optional<ImVec2> extension = ui.find("2024.png");
    ASSERT_TRUE(extension);
    // The icon is 20 pixels wide; "png" ends less than 10 pixels right of
    // the centre of "2024.png" at the strip's size.
    EXPECT_LT(extension->x + 10.0f, icon.x - 10.0f);
}

// A name of 253 characters: its label is shortened, and the tooltip with the
// whole name ran on one line past the window's right edge, its end out of
// sight. The tooltip is wrapped within the window and shows every character.
TEST_F(ImageList, TheTooltipOfALongNameStaysWithinTheWindow)
{
    // 240 n's plus 13 more characters: 253 in all.
    const std::string longName = std::string(240, 'n') + "_2024_end.png";
    addAndLoad({image(longName, 266, 200)});
    // The tooltip is checked against three display sizes.
    for (const ImVec2 display : {ImVec2(1280.0f, 800.0f), ImVec2(1024.0f, 768.0f), ImVec2(480.0f, 480.0f)}) {
        SCOPED_TRACE(display.x);
        ui.setDisplaySize(display);
        engine_test::stripFrame(ui, engine);
        ImVec2 icon;
        ASSERT_TRUE(engine_test::deleteIconCentre(0, icon));
        // On the label, near its end.
        ui.setMouse(ImVec2(icon.x - 40.0f, icon.y));
        // Two frames are drawn after the mouse moves, before the tooltip is looked for.
        engine_test::stripFrame(ui, engine);
        engine_test::stripFrame(ui, engine);

        // ImGui gives its first tooltip window this name.
        const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
        ASSERT_NE(tooltip, nullptr);
        ASSERT_TRUE(tooltip->Active);
        EXPECT_GE(tooltip->Pos.x, 0.0f);
        EXPECT_LE(tooltip->Pos.x + tooltip->Size.x, display.x);
        EXPECT_GE(tooltip->Pos.y, 0.0f);
        EXPECT_LE(tooltip->Pos.y + tooltip->Size.y, display.y);
        std::string shown;
        // The wrapped tooltip splits the name over several drawn lines, so they are joined before
        // searching.
        for (const std::string& line : ui.drawnLines())
            shown += line;
        EXPECT_NE(shown.find(longName), std::string::npos) << shown;
        // The mouse is moved off the window, so the next display size starts with nothing hovered.
        ui.setMouse(ImVec2(-FLT_MAX, -FLT_MAX));
    }
}

TEST_F(ImageList, FilesAreTakenByDropOnlyWithoutAPhotoOrIntoAReadyOrInterruptedList)
{
    EXPECT_TRUE(engine.IsDragDropEnabled()) << "no photo";
    // A photo is now open, so from here on the list state decides.
    ASSERT_TRUE(engine.LoadMainTextureFromFile(image("open.png", 40, 30)));
    // With a photo open, only list states 2 and 4 take dropped files.
    const std::pair<int32_t, bool> cases[] = {{0, false}, {2, true}, {3, false}, {4, true}, {6, false}};
    for (const auto& [state, taken] : cases) {
        engine.batchState = state;
        EXPECT_EQ(engine.IsDragDropEnabled(), taken) << "state " << state;
    }
    // Reset so the engine ends with no list and no photo.
    engine.batchState = 0;
    engine.ClearImageData();
}

TEST_F(ImageList, ClearingReleasesEveryThumbnailFromTheLastAndEndsTheList)
{
    addAndLoad({image("a.png", 40, 30), image("b.png", 30, 40)});
    const std::vector<BatchImage> before = entries();
    ASSERT_EQ(MemoryTextureStore::liveCount(), 2u);

    testing::internal::CaptureStdout();
    engine.ClearBatching();
    const std::string printed = testing::internal::GetCapturedStdout();

    std::ostringstream expected;
    // Thumbnails are released from the last entry to the first: index 1 before index 0, each
    // printed with its texture pointer.
    expected << "Releasing 1 " << before[1].texture << "\nReleasing 0 " << before[0].texture << "\n";
    EXPECT_EQ(printed, expected.str());
    EXPECT_EQ(MemoryTextureStore::liveCount(), 0u);
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(engine.batchState, 0);

    testing::internal::CaptureStdout();
    engine.ClearBatching();
    // Clearing an empty list prints nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ImageList, FilesListedBeforeTheWindowGetTheirThumbnailsOnceItIsThere)
{
    // Without a device, the loader ends and the entry has no texture.
    engine.metalDevice = nullptr;
    engine.AddImageToListFiles(image("early.png", 40, 30));
    engine.LoadBatching();
    ASSERT_TRUE(engine_test::loaderEnded(engine));
    EXPECT_EQ(entries()[0].texture, nullptr);

    engine.metalDevice = kFakeDevice;
    // Once the device is set, strip frames alone make the thumbnail; the loader is not started
    // again.
    ASSERT_TRUE(engine_test::framesUntil(ui, engine, [&] { return entries()[0].texture != nullptr; }));
    // 40 x 30 is under 200 high, so the thumbnail keeps its own width.
    EXPECT_EQ(entries()[0].thumbWidth, 40);
}

} // namespace
