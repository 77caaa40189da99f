// The editor's bottom row with the editor's own font and theme, as a user
// sees it: at every window width the editor allows, from its minimum up, no
// two of the row's buttons, icons and texts lie on top of each other, and
// the thumbnail strip of a list shows no vertical scroll bar.
#include "engine/ImGuiToast.h"
#include "product/PhotoCreator.h"
#include "shell/editor_window.h"
#include "tests/engine/drawn_items.h"
#include "tests/engine/headless_ui.h"
#include "tests/engine/image_list_support.h"
#include "tests/engine/test_images.h"
#include "tests/support/memory_texture_store.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <string>
#include <vector>

using engine_test::DrawnItem;
using engine_test::HeadlessUi;
using testing_support::MemoryTextureStore;

namespace {

// The product's engine without networks: the controls' redraws do nothing.
class ScreenEngine : public PhotoCreator {
public:
    explicit ScreenEngine(bool standalone) : PhotoCreator(standalone) {}
    ~ScreenEngine() override
    {
        ClearBatching();
        StopNetProcessing();
    }
    void UpdateImage(bool, ProgressCallback, bool) override {}
};

class EditorRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        MemoryTextureStore::reset();
        ImGui::RemoveAllNotifications();
    }
    void TearDown() override { ImGui::RemoveAllNotifications(); }

    // An engine whose window has the editor's font, theme and icons.
    std::unique_ptr<ScreenEngine> makeEngine(bool standalone)
    {
        auto engine = std::make_unique<ScreenEngine>(standalone);
        engine->metalDevice = &device_;
        ui.io();
        engine->PrepareResources();
        return engine;
    }
    void loadPhoto(ScreenEngine& engine)
    {
        ASSERT_TRUE(engine.LoadTexture(engine_test::newGradientPhoto(640, 480), 640, 480, 3));
        engine.PrepareImage();
        engine.StopNetProcessing();
    }
    // A list of `count` photos with their thumbnails made.
    void makeList(ScreenEngine& engine, int count)
    {
        for (int i = 0; i < count; ++i) {
            const std::string path = folder.file("photo" + std::to_string(i) + ".png");
            ASSERT_TRUE(engine_test::writeSolidImage(path, 300, 200, 200, 120, 90));
            engine.AddImageToListFiles(path);
        }
        engine.LoadBatching();
        ASSERT_TRUE(engine_test::loaderEnded(engine));
    }
    void frames(ScreenEngine& engine, int width, int height, int count = 3)
    {
        ui.setDisplaySize(ImVec2(float(width), float(height)));
        for (int i = 0; i < count; ++i)
            ui.bareFrame([&] { engine.LoadMainWindow(width, height); });
    }
    // The items of the row in which the last frame drew `text`.
    std::vector<DrawnItem> rowOf(const std::string& text)
    {
        const std::optional<ImVec2> at = ui.find(text);
        if (!at)
            return {};
        const float half = ImGui::GetFrameHeight() * 0.75f;
        return engine_test::drawnItems("##MainWindow", at->y - half, at->y + half);
    }

    testing_support::TempDir folder;
    HeadlessUi ui;

private:
    int device_ = 0;
};

std::string describe(const std::vector<DrawnItem>& items)
{
    std::string text;
    for (const DrawnItem& item : items)
        text += (item.image ? std::string("[icon]") : "[" + item.text + "]") + " " + std::to_string(int(item.min.x)) +
                ".." + std::to_string(int(item.max.x)) + "\n";
    return text;
}

// The strip's child window of the last frame, or null.
ImGuiWindow* strip()
{
    for (ImGuiWindow* window : GImGui->Windows)
        if (window->Active && std::strstr(window->Name, "/##showbatchimages_") && !std::strstr(window->Name, "##child"))
            return window;
    return nullptr;
}

// The bottom rows of every mode, at widths from the window's minimum up:
// 1152 is the default 1280 narrowed to 9/10 of a 1280-pixel screen.
TEST_F(EditorRows, NoTwoItemsOfTheBottomRowOverlapAtAnyWidthTheWindowAllows)
{
    struct Mode {
        const char* name;
        bool standalone;
        bool photo;
        int listState; // 0: no list
        const char* rowText;
    };
    const Mode modes[] = {
        {"plug-in window", false, true, 0, "Apply"},
        {"a single photo", true, true, 0, "SaveAs"},
        {"a list, a photo open", true, true, 2, "StartProcessing"},
        {"an interrupted list, a photo open", true, true, 4, "Resume"},
        {"a list being processed, a photo open", true, true, 3, "Cancel"},
        {"a processed list, a photo open", true, true, 6, "AddImages"},
        {"a list without a photo", true, false, 2, "AddImages"},
    };
    const int widths[] = {editorMinimumWidth, editorMinimumWidth + 1, editorMinimumWidth + 57, 1024, 1152, 1280,
                          1600, 2560};
    for (const Mode& mode : modes) {
        auto engine = makeEngine(mode.standalone);
        if (mode.listState != 0)
            makeList(*engine, 3);
        if (mode.photo)
            loadPhoto(*engine);
        if (mode.listState != 0)
            engine->batchState = mode.listState;
        for (float zoom : {1.0f, 3.0f}) {
            engine->zoomTarget = zoom;
            for (int width : widths) {
                SCOPED_TRACE(std::string(mode.name) + " at " + std::to_string(width) + " wide, zoom " +
                             std::to_string(zoom));
                frames(*engine, width, editorMinimumHeight);
                const std::vector<DrawnItem> row = rowOf(mode.rowText);
                ASSERT_GE(row.size(), mode.photo ? 8u : 6u) << describe(row);
                EXPECT_EQ(engine_test::describeOverlap(row), "") << describe(row);
                for (const DrawnItem& item : row) {
                    EXPECT_GE(item.min.x, 0.0f) << describe(row);
                    EXPECT_LE(item.max.x, float(width)) << describe(row);
                }
                if (mode.photo) {
                    EXPECT_TRUE(ui.drew("+")) << describe(row);
                    EXPECT_TRUE(ui.drew(zoom == 1.0f ? "100%" : "300%")) << describe(row);
                }
            }
        }
    }
}

// Where there is room the zoom row keeps its place: its percentage at the
// window's centre, 24 units right, beyond the "-" button's spacing (the
// glyphs' centres stand within a few units of the text's).
TEST_F(EditorRows, TheZoomRowStaysCentredWhereThereIsRoom)
{
    for (bool list : {false, true}) {
        auto engine = makeEngine(true);
        if (list)
            makeList(*engine, 3);
        loadPhoto(*engine);
        for (int width : {1280, 1600}) {
            SCOPED_TRACE(std::to_string(width) + (list ? " with a list" : ""));
            frames(*engine, width, 800);
            const std::optional<ImVec2> percent = ui.find("100%");
            ASSERT_TRUE(percent);
            EXPECT_NEAR(percent->x, float(width) / 2.0f + 24.0f + ImGui::GetStyle().ItemSpacing.x, 4.0f);
        }
    }
}

TEST_F(EditorRows, TheWindowsMinimumKeepsTheImageViewAboveAListsStrip)
{
    auto engine = makeEngine(true);
    makeList(*engine, 3);
    loadPhoto(*engine);
    frames(*engine, editorMinimumWidth, editorMinimumHeight);
    EXPECT_GT(engine->shownHeight, 150);
    EXPECT_GT(engine->shownWidth, 150);
}

// The strip is as high as a thumbnail with its name and the horizontal scroll
// bar: it never needs a vertical one, also while thumbnails are still loading
// ("Loading..." after the loaded ones) and with more photos than fit.
TEST_F(EditorRows, TheThumbnailStripHasNoVerticalScrollBar)
{
    for (int count : {9, 14}) {
        for (bool photo : {false, true}) {
            SCOPED_TRACE(std::to_string(count) + " photos" + (photo ? ", one open" : ""));
            auto engine = makeEngine(true);
            makeList(*engine, count);
            if (photo)
                loadPhoto(*engine);
            // Listed after the loader ended: it stays without a thumbnail, and
            // "Loading..." follows the others (out of sight to the right).
            engine->AddImageToListFiles(folder.file("still-loading.png"));
            for (int width : {editorMinimumWidth, 1152, 1280}) {
                frames(*engine, width, 774);
                const ImGuiWindow* window = strip();
                ASSERT_NE(window, nullptr);
                EXPECT_TRUE(window->ScrollbarX) << width;
                EXPECT_FALSE(window->ScrollbarY) << width;
                EXPECT_EQ(window->ScrollMax.y, 0.0f) << width;
                EXPECT_GT(window->ScrollMax.x, 0.0f) << width << ": more photos than fit";
            }
        }
    }
}

} // namespace
