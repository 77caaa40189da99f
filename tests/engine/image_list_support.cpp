/*
 * Writes solid-colour image files through FreeImage, lists them in a PhotoEngine with chosen entry
 * states, and drives headless frames in which the engine draws its strip. The waits poll:
 * framesUntil draws a strip frame every 2 ms until its condition holds, while loaderEnded only
 * sleeps until the loader's endThread flag is set. Reads of batchImages take imageList.lock, since
 * the loader thread changes the list. The position helpers look in the current ImGui context, so
 * they report on the last frame drawn and must follow a stripFrame or clickInStrip.
 */
#include "tests/engine/image_list_support.h"

#include "engine/FreeImageLibrary.h"
#include "engine/PhotoEngine.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <mutex>
#include <thread>

namespace engine_test {
namespace {

// The child window BeginChild("##child<index>") made inside the strip.
ImGuiWindow* thumbnailWindow(int index)
{
    // ImGui names a child window "<parent>/<label>_<id>", so the slash and the trailing underscore
    // keep index 1 from matching ##child10.
    const std::string tag = "/##child" + std::to_string(index) + "_";
    for (ImGuiWindow* window : GImGui->Windows) {
        // Windows from earlier frames stay in the list; only those submitted in the last frame are
        // Active.
        if (window->Active && std::string(window->Name).find(tag) != std::string::npos)
            return window;
    }
    return nullptr;
}

// The strip over the whole display, inside a frame.
void drawStrip(PhotoEngine& engine)
{
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    engine.ShowBatchImages(int(size.x), int(size.y), kPanelHeight);
}

} // namespace

bool writeSolidImage(const std::string& path, int width, int height, uint8_t red, uint8_t green, uint8_t blue,
                     int format)
{
    // 24 bits per pixel: three bytes per pixel, in the byte order that FreeImage's FI_RGBA_
    // offsets give for this platform.
    FreeImageBitmap bitmap(FreeImage_Allocate(width, height, 24));
    if (!bitmap)
        return false;
    for (int y = 0; y < height; ++y) {
        // Rows may be padded, so each row is addressed through its own scan line.
        BYTE* line = FreeImage_GetScanLine(bitmap.get(), y);
        for (int x = 0; x < width; ++x) {
            line[x * 3 + FI_RGBA_RED] = red;
            line[x * 3 + FI_RGBA_GREEN] = green;
            line[x * 3 + FI_RGBA_BLUE] = blue;
        }
    }
    const FREE_IMAGE_FORMAT fif = format < 0 ? FIF_PNG : FREE_IMAGE_FORMAT(format);
    return FreeImage_Save(fif, bitmap.get(), path.c_str(), 0) != 0;
}

void listFiles(PhotoEngine& engine, const std::string& folder, const std::vector<int>& states)
{
    for (size_t i = 0; i < states.size(); ++i) {
        const std::string path = folder + "/photo" + std::to_string(i) + ".png";
        ASSERT_TRUE(writeSolidImage(path, 40, 30, 200, 120, 30));
        engine.AddImageToListFiles(path);
        // Set under the lock, since a loader thread may be walking the list; back() is the entry
        // just added, because every path here is new.
        std::lock_guard<std::mutex> lock(engine.imageList.lock);
        engine.batchImages.back().state = states[i];
    }
}

void stripFrame(HeadlessUi& ui, PhotoEngine& engine)
{
    ui.frame([&] { drawStrip(engine); });
}

bool framesUntil(HeadlessUi& ui, PhotoEngine& engine, const std::function<bool()>& done,
                 std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so a condition that already holds returns true
    // with no frame drawn.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        stripFrame(ui, engine);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool loaderEnded(PhotoEngine& engine)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // No frames are drawn, so the window's per-frame work on the list does not happen while
    // waiting.
    while (!engine.endThread.load()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool everyThumbnailMade(PhotoEngine& engine)
{
    std::lock_guard<std::mutex> lock(engine.imageList.lock);
    for (const BatchImage& entry : engine.batchImages) {
        if (!entry.texture)
            return false;
    }
    return true;
}

std::vector<int> entryStates(PhotoEngine& engine)
{
    std::lock_guard<std::mutex> lock(engine.imageList.lock);
    std::vector<int> states;
    for (const BatchImage& entry : engine.batchImages)
        states.push_back(entry.state);
    return states;
}

bool thumbnailCentre(int index, ImVec2& centre)
{
    const ImGuiWindow* window = thumbnailWindow(index);
    if (!window)
        return false;
    // Below the name row (20 px and the item spacing).
    const float top = window->Pos.y + 20.0f + ImGui::GetStyle().ItemSpacing.y;
    // Horizontally centred and 5 px below the name row, so the point falls on the thumbnail image.
    centre = ImVec2(window->Pos.x + window->Size.x * 0.5f, top + 5.0f);
    return true;
}

bool deleteIconCentre(int index, ImVec2& centre)
{
    const ImGuiWindow* window = thumbnailWindow(index);
    if (!window)
        return false;
    // 10 px in from the child window's top right corner, which is the centre of a 20 px icon
    // placed there.
    centre = ImVec2(window->Pos.x + window->Size.x - 10.0f, window->Pos.y + 10.0f);
    return true;
}

void clickInStrip(HeadlessUi& ui, PhotoEngine& engine, ImVec2 at)
{
    ui.click(at, [&] { drawStrip(engine); });
}

} // namespace engine_test
