// PhotoEngine: the tool column and the brush and eraser that paint the user's
// mask (one byte per photo pixel: 255 full effect, 0 none).
//
// Index of this file:
// [SECTION] Tool column
// [SECTION] Mask operations
// [SECTION] Stroke step
// [SECTION] Distance to a segment
//
// ToolsButtons(), once per editor frame (nothing while toolsHidden):
//   pan and zoom (Z)                       always
//   brush (B; Ctrl fills the mask)         only without an image list
//   eraser (E; Ctrl clears the mask)
//   brush size slider, ] and [             while a brush tool is chosen
//   invert
// A click, or its key held (in every frame it is held), acts and redraws.
//
// UpdateBrush(x, y, continuing), one stroke step:
//   paint or erase, from the tool and the right button; a change from the
//   last step's (a button, a tool key) starts a new stroke here
//   the same point as that operation's last one: nothing
//   the box around the segment from the last point (continuing) or the dab,
//   clipped to the photo; each pixel within the radius of the segment gains
//   or loses min(2 v, 255), v fading from 255 at the segment to 0 at the radius
//   the preview redrawn once
//
// The blend reads the mask and the tool on the prediction thread holding
// predictionLock, so both are written here holding it.
#include "engine/PhotoEngine.h"

#include "engine/SaturatingTrunc.h"
#include "ui/imgui_keys.h"
#include "ui/tooltip.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

const ImVec4 kColorActive(1.0f, 1.0f, 1.0f, 0.3f);
const ImVec4 kColorDeactive(0.0f, 0.0f, 0.0f, 0.0f);
const ImVec4 kWhite(1.0f, 1.0f, 1.0f, 1.0f);
constexpr float kToolIconSize = 24.0f;
constexpr int kBrushMin = 1;
constexpr int kBrushMax = 100;
// Coordinates beyond this lie far outside any photo; keeping points within it
// keeps the distance test's 64-bit products in range.
constexpr int64_t kReach = int64_t(1) << 24;

// One tool button: an image button with the tool's icon, highlighted while
// it is the current tool, and its tooltip. True when clicked.
bool toolButton(const char* id, void* icon, bool current, const char* tooltip)
{
    // 1.86's image buttons take their id from the texture; several icons may
    // share one (null without a window), so each gets an id of its own.
    ImGui::PushID(id);
    const bool clicked = ImGui::ImageButton(icon, ImVec2(kToolIconSize, kToolIconSize), ImVec2(0.0f, 0.0f),
                                            ImVec2(1.0f, 1.0f), 2, current ? kColorActive : kColorDeactive, kWhite);
    ImGui::PopID();
    if (ImGui::IsItemHovered())
        ImGuiTooltip::Show(tooltip);
    return clicked;
}

int64_t clampReach(int64_t value)
{
    return std::max(-kReach, std::min(value, kReach));
}

// A box bound: trunc(value), then kept within 0..limit - 1.
int boxBound(float value, int limit)
{
    return std::max(0, std::min(saturatingTrunc(value), limit - 1));
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Tool column
//-----------------------------------------------------------------------------

void PhotoEngine::ToolsButtons()
{
    if (toolsHidden)
        return;
    // Read once, so every button of the frame sees the same Ctrl.
    const bool ctrl = ImGuiKeys::IsCtrlHeld();

    if (toolButton("zoom", zoomIconTexture, tool == int32_t(EditorTool::Pan), "Pan & Zoom") ||
        shortcutHeld(GLFW_KEY_Z)) {
        setTool(EditorTool::Pan);
        UpdateImage(true, nullptr, false);
    }
    if (!maskPaintingOffered())
        return;

    if (toolButton("brush", brushIconTexture, tool == int32_t(EditorTool::Brush),
                   "Brush (Ctrl + click to fill mask)") ||
        shortcutHeld(GLFW_KEY_B)) {
        if (ctrl)
            fillMask(255);
        setTool(EditorTool::Brush);
        UpdateImage(true, nullptr, false);
    }
    if (toolButton("eraser", eraserIconTexture, tool == int32_t(EditorTool::Eraser),
                   "Eraser (Ctrl + click to erase mask)") ||
        shortcutHeld(GLFW_KEY_E)) {
        if (ctrl)
            fillMask(0);
        setTool(EditorTool::Eraser);
        UpdateImage(true, nullptr, false);
    }
    if (tool != int32_t(EditorTool::Pan))
        brushSizeControls();
    if (toolButton("swap", swapIconTexture, false, "Invert mask")) {
        invertMask();
        UpdateImage(true, nullptr, false);
    }
}

// A held bracket changes the size by one per frame, within 1..100.
void PhotoEngine::brushSizeControls()
{
    ImGui::VSliderInt("##BrushSize", ImVec2(28.0f, 100.0f), &brushRadius, kBrushMin, kBrushMax, "%d");
    if (shortcutHeld(GLFW_KEY_RIGHT_BRACKET))
        brushRadius = brushRadius >= kBrushMax - 1 ? kBrushMax : std::max(brushRadius, 0) + 1;
    else if (shortcutHeld(GLFW_KEY_LEFT_BRACKET))
        brushRadius = brushRadius > kBrushMax ? kBrushMax : std::max(brushRadius, kBrushMin + 1) - 1;
}

void PhotoEngine::setTool(EditorTool newTool)
{
    std::lock_guard<std::mutex> lock(predictionLock);
    tool = int32_t(newTool);
}

//-----------------------------------------------------------------------------
// [SECTION] Mask operations
//-----------------------------------------------------------------------------

void PhotoEngine::fillMask(uint8_t value)
{
    std::lock_guard<std::mutex> lock(predictionLock);
    const int64_t pixels = imageHandler.image.pixelCount();
    if (mask && pixels > 0)
        std::memset(mask.get(), value, size_t(pixels));
}

void PhotoEngine::invertMask()
{
    std::lock_guard<std::mutex> lock(predictionLock);
    const int64_t pixels = imageHandler.image.pixelCount();
    if (!mask || pixels <= 0)
        return;
    uint8_t* bytes = mask.get();
    for (int64_t i = 0; i < pixels; ++i)
        bytes[i] = uint8_t(255 - bytes[i]);
}

//-----------------------------------------------------------------------------
// [SECTION] Stroke step
//-----------------------------------------------------------------------------

void PhotoEngine::UpdateBrush(int x, int y, bool continuing)
{
    const bool rightDown = ImGui::GetCurrentContext() && ImGui::GetIO().MouseDown[1];
    bool paint = false;
    if (rightDown)
        paint = tool == int32_t(EditorTool::Eraser);
    else if (tool == int32_t(EditorTool::Brush))
        paint = true;
    else if (tool == int32_t(EditorTool::Eraser))
        paint = false;
    else {
        UpdateImage(true, nullptr, false);
        return;
    }

    // A button pressed or let go, or a tool key, within a drag changes what
    // the stroke does: the new one starts here, not where the last stroke of
    // its kind ended, which may be anywhere on the photo.
    if (paint != lastStepPainted)
        continuing = false;
    lastStepPainted = paint;
    BrushPoint& last = paint ? lastPaintPos : lastErasePos;
    x = int(clampReach(x));
    y = int(clampReach(y));
    // A mouse standing still within a stroke paints nothing more; a new
    // stroke always puts down its dab, even where the last one ended (the
    // spot may have been erased or the mask cleared since).
    if (continuing && float(x) == last.x && float(y) == last.y)
        return;
    const int startX = continuing ? saturatingTrunc(last.x) : x;
    const int startY = continuing ? saturatingTrunc(last.y) : y;

    {
        std::lock_guard<std::mutex> lock(predictionLock);
        const int width = imageHandler.image.width;
        const int height = imageHandler.image.height;
        if (mask && width > 0 && height > 0) {
            // The size slider keeps the radius within 1..100; a radius set
            // elsewhere below 1 would divide by zero.
            const float r = float(std::max(brushRadius, kBrushMin));
            const int64_t reach = int64_t(r * r);
            const int rowBegin = boxBound(float(std::min(startY, y)) - r, height);
            const int rowEnd = boxBound(float(std::max(startY, y)) + r, height);
            const int columnBegin = boxBound(float(std::min(startX, x)) - r, width);
            const int columnEnd = boxBound(float(std::max(startX, x)) + r, width);
            uint8_t* bytes = mask.get();
            for (int py = rowBegin; py <= rowEnd; ++py) {
                uint8_t* row = bytes + int64_t(py) * width;
                for (int px = columnBegin; px <= columnEnd; ++px) {
                    const int64_t squared = pDistance(px, py, x, y, startX, startY);
                    if (squared > reach)
                        continue;
                    const int d = int(std::sqrt(double(squared)));
                    const int v = int(255.0f - float(d) * 255.0f / r);
                    if (v <= 0)
                        continue;
                    const int amount = std::min(2 * v, 255);
                    row[px] = paint ? uint8_t(std::min(row[px] + amount, 255)) : uint8_t(std::max(row[px] - amount, 0));
                }
            }
        }
    }
    last.x = float(x);
    last.y = float(y);
    UpdateImage(true, nullptr, false);
}

//-----------------------------------------------------------------------------
// [SECTION] Distance to a segment
//-----------------------------------------------------------------------------

int64_t pDistance(int x, int y, int x1, int y1, int x2, int y2)
{
    const int64_t px = clampReach(x);
    const int64_t py = clampReach(y);
    const int64_t ax = clampReach(x1);
    const int64_t ay = clampReach(y1);
    const int64_t dx = clampReach(x2) - ax;
    const int64_t dy = clampReach(y2) - ay;
    const int64_t lengthSquared = dx * dx + dy * dy;
    int64_t nearestX = ax;
    int64_t nearestY = ay;
    if (lengthSquared != 0) {
        // Where along the segment the nearest point lies, in 256ths.
        const int64_t t = ((px - ax) * dx + (py - ay) * dy) * 256 / lengthSquared;
        if (t > 256) {
            nearestX = ax + dx;
            nearestY = ay + dy;
        } else if (t >= 0) {
            nearestX = ax + dx * t / 256;
            nearestY = ay + dy * t / 256;
        }
    }
    const int64_t ex = px - nearestX;
    const int64_t ey = py - nearestY;
    return ex * ex + ey * ey;
}
