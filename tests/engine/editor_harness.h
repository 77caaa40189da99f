// The editor's screens in headless ImGui frames: an engine with the product's
// names and no networks, whose blend only counts how often the screens ask
// for it, and a harness that draws LoadMainWindow and clicks on drawn texts.
#pragma once

#include "engine/ImGuiToast.h"
#include "engine/PhotoEngine.h"
#include "tests/engine/headless_ui.h"
#include "tests/engine/test_images.h"
#include "tests/support/memory_texture_store.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <string>

namespace engine_test {

class EditorTestEngine : public PhotoEngine {
public:
    explicit EditorTestEngine(bool standalone)
    {
        standaloneMode = standalone;
        productTitle = "Corvalle Mirevo";
        displayName = productTitle;
        settingsSection = productTitle;
        alphaName = "Blend";
        alphaMax = 200.0f;
        layerName = "Soft Light Layer";
    }
    // The list's loader and the prediction call this object's virtual
    // operations: both end before it does.
    ~EditorTestEngine() override
    {
        ClearBatching();
        StopNetProcessing();
    }

    // The invert button's effect, which has no key to reach it by.
    using PhotoEngine::invertMask;

    // Redraws the screens asked for (UpdateImage with force false).
    std::atomic<int> redraws{0};
    // Prediction runs (the prediction thread's forced call).
    std::atomic<int> runs{0};

    void UpdateImage(bool /*display*/, ProgressCallback /*callback*/, bool force) override
    {
        if (force)
            ++runs;
        else
            ++redraws;
    }
};

// One editor window of width x height in a headless ImGui context, with a
// photo loaded and its two textures made (the in-memory texture store), the
// prediction run of the load already finished.
class EditorHarness {
public:
    explicit EditorHarness(bool standalone = false, int photoWidth = 64, int photoHeight = 48)
        : engine(standalone)
    {
        testing_support::MemoryTextureStore::reset();
        ImGui::RemoveAllNotifications();
        engine.metalDevice = &device_;
        if (photoWidth > 0)
            loadPhoto(photoWidth, photoHeight);
    }
    ~EditorHarness() { ImGui::RemoveAllNotifications(); }

    void loadPhoto(int width, int height)
    {
        ASSERT_TRUE(engine.LoadTexture(newGradientPhoto(width, height), width, height, 3));
        engine.PrepareImage();
        engine.StopNetProcessing();
    }

    // One frame of the main window.
    void frame() { ui.bareFrame([&] { engine.LoadMainWindow(windowWidth, windowHeight); }); }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            frame();
    }
    // Clicks where the last frame drew `text` (blanks ignored); false when it
    // was not drawn.
    bool click(const std::string& text)
    {
        return ui.bareClickOn(text, [&] { engine.LoadMainWindow(windowWidth, windowHeight); });
    }
    // The centre of the shown image, on screen.
    ImVec2 imageCentre() const
    {
        return ImVec2(engine.imageOriginX + float(engine.shownWidth) / 2.0f,
                      engine.imageOriginY + float(engine.shownHeight) / 2.0f);
    }
    // Whether the last frame drew the texture `id`.
    static bool drewTexture(void* id);
    // The image view's child window, or null when the last frame had none.
    static ImGuiWindow* view();

    HeadlessUi ui;
    EditorTestEngine engine;
    int windowWidth = 1280;
    int windowHeight = 800;

private:
    int device_ = 0;
};

} // namespace engine_test
