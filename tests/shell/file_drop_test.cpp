// Dropped files: the dispatch table, and the engine as a drop target.
#include "shell/file_drop.h"
#include "engine/ImGuiToast.h"
#include "tests/support/recording_engine.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <mutex>

#include <string>
#include <vector>

namespace {

// Records what a drop asked of the editor.
class RecordingTarget : public FileDropTarget {
public:
    bool accepts = true;
    int state = 0;
    std::vector<std::string> calls;

    bool acceptsDrops() override { return accepts; }
    int listState() override { return state; }
    void openPhoto(const std::string& path) override { calls.push_back("open " + path); }
    void addToList(const std::string& path) override { calls.push_back("add " + path); }
    void loadList() override { calls.push_back("load list"); }
};

TEST(FileDrop, DispatchTable)
{
    struct Case {
        const char* name;
        bool accepts;
        int listState;
        std::vector<std::string> paths;
        bool taken;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"one file, no list: opened", true, 0, {"/p/a.jpg"}, true, {"open /p/a.jpg"}},
        {"one file while a list is active: listed", true, 2, {"/p/a.jpg"}, true, {"add /p/a.jpg", "load list"}},
        {"several files: listed in order, loaded once",
         true,
         0,
         {"/p/b.jpg", "/p/a.jpg", "/p/c.tif"},
         true,
         {"add /p/b.jpg", "add /p/a.jpg", "add /p/c.tif", "load list"}},
        {"no files: taken, nothing done", true, 0, {}, true, {}},
        {"refused: nothing done", false, 0, {"/p/a.jpg"}, false, {}},
        {"refused with several files", false, 4, {"/p/a.jpg", "/p/b.jpg"}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingTarget target;
        target.accepts = c.accepts;
        target.state = c.listState;
        EXPECT_EQ(dispatchFileDrop(target, c.paths), c.taken);
        EXPECT_EQ(target.calls, c.calls);
    }
}

// A small PNG photo at `path`.
bool writePhoto(const std::string& path)
{
    std::vector<unsigned char> rgba(size_t(24) * 16 * 4, 180);
    return lodepng::encode(path, rgba, 24, 16, LCT_RGBA, 8) == 0;
}

TEST(FileDrop, TheEngineWithoutAPhotoOpensOneDroppedFileAndListsSeveral)
{
    testing_support::TempDir folder;
    const std::string first = folder.file("first.png");
    const std::string second = folder.file("second.png");
    ASSERT_TRUE(writePhoto(first));
    ASSERT_TRUE(writePhoto(second));

    testing_support::RecordingEngine opening;
    opening.standaloneMode = true;
    EngineDropTarget openingTarget(opening);
    EXPECT_TRUE(dispatchFileDrop(openingTarget, {first}));
    EXPECT_EQ(opening.currentPath, first);
    EXPECT_EQ(opening.imageHandler.image.width, 24);
    EXPECT_TRUE(opening.batchImages.empty());

    testing_support::RecordingEngine listing;
    listing.standaloneMode = true;
    EngineDropTarget listingTarget(listing);
    EXPECT_TRUE(dispatchFileDrop(listingTarget, {second, first}));
    EXPECT_TRUE(listing.currentPath.empty());
    {
        // The thumbnail loader runs meanwhile; the list is read under its lock.
        std::lock_guard<std::mutex> lock(listing.imageList.lock);
        ASSERT_EQ(listing.batchImages.size(), 2u);
        EXPECT_EQ(listing.batchImages[0].path, second);
        EXPECT_EQ(listing.batchImages[1].path, first);
    }
}

// As " Select Image " does: the toast names the file and why.
TEST(FileDrop, TheEngineNamesADroppedFileItCannotOpen)
{
    testing_support::TempDir folder;
    const std::string notes = folder.file("notes.txt");
    testing_support::writeFile(notes, "not a photo");
    const std::pair<std::string, std::string> cases[] = {
        {notes, "it is not in an image format that can be read"},
        {folder.file("missing.png"), "No such file or directory"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        ImGui::RemoveAllNotifications();
        testing_support::RecordingEngine engine;
        engine.standaloneMode = true;
        EngineDropTarget target(engine);
        EXPECT_TRUE(dispatchFileDrop(target, {path}));
        EXPECT_EQ(engine.imageHandler.image.data, nullptr);
        const std::vector<ImGuiToast> toasts = ImGui::NotificationsSnapshot();
        ASSERT_EQ(toasts.size(), 1u);
        EXPECT_EQ(std::string(toasts[0].content), "Failed to load image " + path + " (" + reason + ")");
    }
    ImGui::RemoveAllNotifications();
}

TEST(FileDrop, TheEngineRefusesADropWhileItsEditorHoldsAPhoto)
{
    testing_support::RecordingEngine engine;
    engine.standaloneMode = true;
    ASSERT_TRUE(engine.loadSolidPhoto(8, 6, 0.5f, 0.5f, 0.5f));
    float* const photo = engine.imageHandler.image.data;
    EngineDropTarget target(engine);
    EXPECT_FALSE(dispatchFileDrop(target, {"/nonexistent/a.jpg"}));
    EXPECT_EQ(engine.imageHandler.image.data, photo) << "the photo was replaced";
    EXPECT_TRUE(engine.batchImages.empty());
}

} // namespace
