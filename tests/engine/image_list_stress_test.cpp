// The list changes under the thumbnail loader: files are added and deleted
// (by their icons) and the list is cleared while the loader walks it. Every
// entry left ends with its thumbnail and no texture outlives its entry; under
// TSan no access to the list goes unguarded.
#include "engine/ImGuiToast.h"
#include "engine/PhotoEngine.h"
#include "tests/engine/headless_ui.h"
#include "tests/engine/image_list_support.h"
#include "tests/support/memory_texture_store.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using testing_support::MemoryTextureStore;

namespace {

TEST(ImageListStress, AddingDeletingAndClearingWhileTheLoaderRunsEndsWithEveryThumbnail)
{
    MemoryTextureStore::reset();
    testing_support::TempDir folder;
    std::vector<std::string> files;
    for (int i = 0; i < 16; ++i) {
        files.push_back(folder.file("photo" + std::to_string(i) + ".png"));
        ASSERT_TRUE(engine_test::writeSolidImage(files.back(), 60 + 7 * i, 240, uint8_t(10 * i), 90, 30));
    }
    engine_test::HeadlessUi ui;
    // The clicks here come a few frames apart, faster than a person's: none
    // is to count as a double click, whose second press deletes nothing.
    ui.io().MouseDoubleClickTime = 0.0f;
    PhotoEngine engine;
    engine.standaloneMode = true;
    engine.metalDevice = engine_test::kFakeDevice;

    unsigned deletions = 0;
    for (int round = 0; round < 60; ++round) {
        // Two new files (the same paths come back after deletes and clears).
        engine.AddImageToListFiles(files[size_t(2 * round) % files.size()]);
        engine.AddImageToListFiles(files[size_t(2 * round + 1) % files.size()]);
        engine.LoadBatching();
        engine_test::stripFrame(ui, engine);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        engine_test::stripFrame(ui, engine);
        ImVec2 at;
        if (round % 3 == 1 && engine_test::deleteIconCentre(0, at)) {
            engine_test::clickInStrip(ui, engine, at);
            ++deletions;
        }
        if (round % 17 == 16)
            engine.ClearBatching();
    }
    EXPECT_GT(deletions, 5u);

    engine.LoadBatching();
    ASSERT_TRUE(engine_test::loaderEnded(engine));
    ASSERT_TRUE(engine_test::framesUntil(ui, engine, [&] { return engine_test::everyThumbnailMade(engine); }));
    size_t listed = 0;
    {
        std::lock_guard<std::mutex> lock(engine.imageList.lock);
        listed = engine.batchImages.size();
    }
    EXPECT_GT(listed, 0u);
    EXPECT_EQ(MemoryTextureStore::liveCount(), listed) << "a texture outlived its entry";
    engine.ClearBatching();
    EXPECT_EQ(MemoryTextureStore::liveCount(), 0u);
    ImGui::RemoveAllNotifications();
}

} // namespace
