// PhotoEngine: the image view, a child window that fits the display image into
// the space left by the header and the bottom rows, zooms it smoothly about
// the mouse, pans it, and turns mouse strokes into changes of the mask.
//
// Index of this file:
// [SECTION] Mapping between the view and the image
// [SECTION] Image view
// [SECTION] Zoom
// [SECTION] Mouse over the image
//
// ShowImages(width, height), once per frame:
//   fit scale         the display image into (width less the tool column,
//                     height above the rows);
//                     no room (fit scale <= 0): no view, no stroke
//   "Images" child    centred, its scroll set only here; after a resize,
//                     so the photo point at its centre stays there
//   zoom input        the wheel over the view, Ctrl + keypad * / - anywhere,
//                     Ctrl + C back to 1; the target kept within 1..3
//   the image         the preview, or the original while it is held
//   glide             the zoom in effect moves 0.3 x step toward the target
//                     per frame (step 1/12 at 60 fps or more, 5 x dt below),
//                     the pixel under the mouse staying under it
//   mouse             pan (pan tool and left, or middle), a stroke step of
//                     the brush or eraser, the cursor of the tool
//
// The zoom acts twice: the shown size is display size x fitScale x zoom, and
// the image drawn in the child is that x zoom again, so one photo pixel takes
// displayScale x fitScale x zoom x zoom window units.
#include "engine/PhotoEngine.h"

#include "engine/SaturatingTrunc.h"
#include "platform/cursors.h"
#include "ui/imgui_keys.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr ImGuiWindowFlags kViewFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                        ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                                        ImGuiWindowFlags_NoBringToFrontOnFocus;
constexpr float kZoomMin = 1.0f;
constexpr float kZoomMax = 3.0f;
// Room kept below the view for the bottom row.
constexpr float kBottomRowRoom = 55.0f;
// The tool column's room at the view's left.
constexpr int kToolColumn = 26;

// The zoom's step this frame: frames at 60 fps or more move a fixed 1/12,
// slower ones in proportion to their time, so the glide lasts about as long.
float glideStep(float deltaTime)
{
    return deltaTime > 1.0f / 60.0f ? 5.0f * deltaTime : 1.0f / 12.0f;
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Mapping between the view and the image
//-----------------------------------------------------------------------------

// Divided one step after another in single precision, with the view's
// current scroll (call inside the view's child window).
std::pair<int, int> PhotoEngine::WindowToImage(int x, int y, int /*width*/, int /*height*/)
{
    const float scrollX = ImGui::GetScrollX();
    const float scrollY = ImGui::GetScrollY();
    const float imageX = (float(x) + scrollX) / displayScale / fitScale / zoomShown / zoomShown;
    const float imageY = (float(y) + scrollY) / displayScale / fitScale / zoomShown / zoomShown;
    return {saturatingTrunc(imageX), saturatingTrunc(imageY)};
}

float PhotoEngine::CalcScrollX(int x, int /*y*/, int imageX, int /*imageY*/, int /*width*/, int /*height*/)
{
    return float(imageX) * (displayScale * fitScale * zoomShown * zoomShown) - float(x);
}

float PhotoEngine::CalcScrollY(int /*x*/, int y, int /*imageX*/, int imageY, int /*width*/, int /*height*/)
{
    return float(imageY) * (displayScale * fitScale * zoomShown * zoomShown) - float(y);
}

//-----------------------------------------------------------------------------
// [SECTION] Image view
//-----------------------------------------------------------------------------

void PhotoEngine::ShowImages(int width, int height)
{
    const float available = float(height) - ImGui::GetCursorPosY() - kBottomRowRoom;
    // The view is at most the width less the tool column: a photo fitted to
    // the whole width lost its right edge under the view's border at 100%.
    fitScale = 0.0f;
    if (displayWidth > 0 && displayHeight > 0)
        fitScale = std::min(available / float(displayHeight), float(width - kToolColumn) / float(displayWidth));
    // A photo thousands of times longer than wide fits as less than a pixel
    // across: it is shown a pixel thick rather than not at all.
    shownWidth = std::max(1, saturatingTrunc(float(displayWidth) * fitScale * zoomShown));
    shownHeight = std::max(1, saturatingTrunc(float(displayHeight) * fitScale * zoomShown));
    const float childWidth = std::min(float(width - kToolColumn), float(shownWidth) * zoomShown);
    // A window too small for the rows leaves no room for the photo: nothing
    // is drawn and nothing painted (every position would divide by it). The
    // view's room is still taken, so the rows below keep their places.
    if (!(fitScale > 0.0f) || !std::isfinite(fitScale) || !(childWidth >= 1.0f) || !(available >= 1.0f)) {
        isDown = false;
        if (available >= 1.0f)
            ImGui::Dummy(ImVec2(0.0f, available));
        return;
    }

    const int offset = std::max(0, saturatingTrunc(available - float(shownHeight) * zoomShown) / 2);
    shownWidth = saturatingTrunc(float(shownWidth) * zoomShown);
    shownHeight = saturatingTrunc(float(shownHeight) * zoomShown);
    keepCentreThroughResize(float(width - kToolColumn), childWidth, available, offset);

    ImGui::SetCursorPos(ImVec2(float(width / 2) - childWidth / 2.0f + float(kToolColumn), ImGui::GetCursorPosY()));
    ImGui::BeginChild("Images", ImVec2(childWidth, available), false, kViewFlags);

    const ImGuiIO& io = ImGui::GetIO();
    float wheel = ImGui::IsWindowHovered() ? io.MouseWheel : 0.0f;
    const bool ctrl = ImGuiKeys::IsCtrlHeld();
    if (ctrl) {
        // Wherever the mouse is; a held key keeps zooming.
        if (shortcutHeld(GLFW_KEY_KP_MULTIPLY))
            wheel += 0.5f;
        else if (shortcutHeld(GLFW_KEY_KP_SUBTRACT))
            wheel -= 0.5f;
    }
    zoomTarget += wheel / 30.0f;
    zoomTarget = std::max(std::min(zoomTarget, kZoomMax), kZoomMin);
    if (ctrl && shortcutHeld(GLFW_KEY_C))
        zoomTarget = 1.0f;

    ImGui::SetCursorPosY(float(offset));
    const ImVec2 childPos = ImGui::GetWindowPos();
    imageOriginX = childPos.x;
    imageOriginY = childPos.y + float(offset);

    void* texture = nullptr;
    bool textureExists = false;
    {
        // The prediction thread replaces the preview's texture under the lock.
        std::lock_guard<std::mutex> lock(predictionLock);
        texture = showOriginal ? originalTexture : displayTexture;
        textureExists = displayTexture || originalTexture;
    }
    bool imageHovered = false;
    if (textureExists) {
        ImGui::Image(texture, ImVec2(float(shownWidth), float(shownHeight)), ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f),
                     ImVec4(1.0f, 1.0f, 1.0f, 1.0f), ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
        imageHovered = ImGui::IsItemHovered();
    }

    // The mouse acts before the glide: a stroke step is mapped at the zoom
    // and scroll this frame drew, which are the ones under the mouse (mapped
    // at the glide's next zoom, a stroke held through a zoom smeared away
    // from it).
    float scrollX = ImGui::GetScrollX();
    float scrollY = ImGui::GetScrollY();
    const ImVec2 mouse = io.MousePos;
    if (imageHovered) {
        handleImageMouse(mouse.x, mouse.y, scrollX, scrollY);
    } else {
        // Leaving the image ends a stroke, once the way out is painted (the
        // step clips it to the photo): a stroke swept off the photo's edge
        // would otherwise stop short of it by the last frame's movement.
        if (isDown && (io.MouseDown[0] || io.MouseDown[1]) && ImGui::IsMousePosValid(&mouse))
            strokeStepAt(mouse.x, mouse.y);
        isDown = false;
        requestCursor(int32_t(CursorKind::Arrow), 0.0f);
    }
    glideZoom(scrollX, scrollY);
    ImGui::SetScrollX(scrollX);
    ImGui::SetScrollY(scrollY);
    // Kept in every frame, so a pan that begins as the mouse comes back over
    // the image does not jump by the way it took outside.
    lastX = mouse.x;
    lastY = mouse.y;

    // At the zoom the next frame shows (a glide changes it), with the scroll
    // asked for as ImGui will clamp it; for a resize in that frame.
    const float roomWidth = float(width - kToolColumn);
    const float imageWidth = float(displayWidth) * fitScale * zoomShown * zoomShown;
    const float imageHeight = float(displayHeight) * fitScale * zoomShown * zoomShown;
    const float nextWidth = std::min(roomWidth, imageWidth);
    lastView = {displayScale * fitScale,
                roomWidth,
                nextWidth,
                available,
                std::max(0.0f, (available - imageHeight) / 2.0f),
                std::max(0.0f, std::min(scrollX, imageWidth - nextWidth)),
                std::max(0.0f, std::min(scrollY, imageHeight - available))};
    ImGui::EndChild();
}

// The scroll is in window units while the image's size follows the window:
// left as it was, a resize showed another part of the photo, and a smaller
// view cut the scroll for good. Set before the view begins, with the size
// its content will have (ImGui would clamp it to the last frame's), so the
// frame of the resize already shows the same point at the centre.
//
// The view's width also follows the zoom while the image is narrower than
// the room: a change of the room, not of the view, is a resize.
void PhotoEngine::keepCentreThroughResize(float roomWidth, float viewWidth, float viewHeight, int offset)
{
    const float scale = displayScale * fitScale;
    if (!(lastView.scale > 0.0f) ||
        (scale == lastView.scale && roomWidth == lastView.roomWidth && viewHeight == lastView.height))
        return;
    const float zoom = zoomShown * zoomShown;
    const float centreX = (lastView.scrollX + lastView.width / 2.0f) / (lastView.scale * zoom);
    const float centreY = (lastView.scrollY + lastView.height / 2.0f - lastView.offset) / (lastView.scale * zoom);
    // 0 at the least: SetNextWindowScroll leaves an axis with a negative value as it is.
    ImGui::SetNextWindowScroll(ImVec2(std::max(0.0f, centreX * scale * zoom - viewWidth / 2.0f),
                                      std::max(0.0f, centreY * scale * zoom + float(offset) - viewHeight / 2.0f)));
    ImGui::SetNextWindowContentSize(ImVec2(float(shownWidth), float(offset + shownHeight)));
    // The point a glide keeps was taken at the old scale.
    zoomAnchor.held = false;
}

//-----------------------------------------------------------------------------
// [SECTION] Zoom
//-----------------------------------------------------------------------------

// Moves the zoom in effect one step toward the target, keeping the image
// point under the mouse (or under the view's centre when the mouse is not
// over the view) where it is. Ends exactly on the target.
//
// The point is taken in fractions of a pixel when the mouse has moved (or
// panned) since the last glide, and then kept, across glides too:
// - ImGui hands the scroll back in whole units (floored), so taking the
//   whole pixel under the mouse again every frame let the photo creep the
//   same way by up to a pixel a frame, tens of pixels over a long glide;
// - while the photo is narrower than the view it grows about the view's
//   centre, which no scroll can undo; taken again at the next wheel notch,
//   the point would be whatever that growth had brought under the mouse.
void PhotoEngine::glideZoom(float& scrollX, float& scrollY)
{
    if (zoomShown == zoomTarget)
        return;
    // A mouse outside the view (on "  +  ", say) has no point of the photo
    // under it to keep: the glide would pin the photo's edge to the view's.
    ImVec2 mouse = ImGui::GetIO().MousePos;
    const ImVec2 viewPos = ImGui::GetWindowPos(), viewSize = ImGui::GetWindowSize();
    if (!ImGui::IsMousePosValid(&mouse) || mouse.x < viewPos.x || mouse.y < viewPos.y ||
        mouse.x >= viewPos.x + viewSize.x || mouse.y >= viewPos.y + viewSize.y)
        mouse = ImVec2(viewPos.x + viewSize.x / 2.0f, viewPos.y + viewSize.y / 2.0f);
    const int x = saturatingTrunc(mouse.x - imageOriginX);
    const int y = saturatingTrunc(mouse.y - imageOriginY);
    if (!zoomAnchor.held || zoomAnchor.mouseX != mouse.x || zoomAnchor.mouseY != mouse.y) {
        const float scale = displayScale * fitScale * zoomShown * zoomShown;
        zoomAnchor = {mouse.x, mouse.y, (float(x) + scrollX) / scale, (float(y) + scrollY) / scale, true};
    }

    const float step = glideStep(ImGui::GetIO().DeltaTime);
    if (std::fabs(zoomShown - zoomTarget) < 0.31f * step)
        zoomShown = zoomTarget;
    else
        zoomShown += zoomTarget > zoomShown ? 0.3f * step : -0.3f * step;

    // The whole pixel through CalcScroll, its fraction at the new scale.
    const float scale = displayScale * fitScale * zoomShown * zoomShown;
    const float wholeX = std::floor(zoomAnchor.imageX), wholeY = std::floor(zoomAnchor.imageY);
    scrollX = CalcScrollX(x, y, saturatingTrunc(wholeX), saturatingTrunc(wholeY), 0, 0) +
              (zoomAnchor.imageX - wholeX) * scale;
    scrollY = CalcScrollY(x, y, saturatingTrunc(wholeX), saturatingTrunc(wholeY), 0, 0) +
              (zoomAnchor.imageY - wholeY) * scale;
}

//-----------------------------------------------------------------------------
// [SECTION] Mouse over the image
//-----------------------------------------------------------------------------

// Stroke steps and cursors, by tool and button (the pan of the pan tool's left
// button and of the middle button comes first):
//   tool    left              right             none
//   Pan     (pan)             erase, Eraser     HandOpen   (right: nothing in a list)
//   Brush   paint, Brush      erase, Eraser     Brush
//   Eraser  erase, Eraser     paint, Brush      Eraser
// UpdateBrush itself tells painting from erasing by the tool and the right
// button.
void PhotoEngine::handleImageMouse(float mouseX, float mouseY, float& scrollX, float& scrollY)
{
    const ImGuiIO& io = ImGui::GetIO();
    const bool left = io.MouseDown[0];
    const bool right = io.MouseDown[1];
    const bool middle = io.MouseDown[2];
    // Without the mask tools (a list) every tool is the pan tool, whose
    // right button then erases nothing either: a brush chosen before the
    // photo joined a list, or the pan's erasing drag, would change a
    // preview whose file the list writes with the whole effect.
    const bool painting = maskPaintingOffered();
    const EditorTool current = painting ? EditorTool(tool) : EditorTool::Pan;

    const bool panLeft = current == EditorTool::Pan && left;
    if (panLeft || middle) {
        // The image follows the mouse from where the button went down: the
        // way the mouse took before the press, within the frame that brought
        // it (a pen put down elsewhere, a slow frame), moves nothing.
        const bool pressedNow = (panLeft && io.MouseDownDuration[0] == 0.0f) ||
                                (middle && io.MouseDownDuration[2] == 0.0f);
        if (!pressedNow) {
            scrollX += lastX - mouseX;
            scrollY += lastY - mouseY;
            zoomAnchor.held = false; // the photo moved under the mouse
        }
        isDown = false;
        requestCursor(int32_t(CursorKind::HandClosed), 0.0f);
        return;
    }

    // The ring shows the brush at its size on screen.
    const float ring = float(brushRadius) * fitScale * zoomShown * zoomShown * displayScale;
    const int32_t brushCursor = int32_t(CursorKind::Brush);
    const int32_t eraserCursor = int32_t(CursorKind::Eraser);

    switch (current) {
    case EditorTool::Pan:
        if (right && painting) {
            strokeStepAt(mouseX, mouseY);
            requestCursor(eraserCursor, ring);
        } else {
            isDown = false;
            requestCursor(int32_t(CursorKind::HandOpen), 0.0f);
        }
        break;
    case EditorTool::Brush:
    case EditorTool::Eraser: {
        const bool brush = current == EditorTool::Brush;
        if (left || right) {
            strokeStepAt(mouseX, mouseY);
            // The left button uses the tool; the right one, also with the
            // left held, its opposite.
            requestCursor(brush != right ? brushCursor : eraserCursor, ring);
        } else {
            isDown = false;
            requestCursor(brush ? brushCursor : eraserCursor, ring);
        }
        break;
    }
    default:
        isDown = false;
        break;
    }
}

void PhotoEngine::strokeStepAt(float mouseX, float mouseY)
{
    const std::pair<int, int> pixel =
        WindowToImage(saturatingTrunc(mouseX - imageOriginX), saturatingTrunc(mouseY - imageOriginY), 0, 0);
    UpdateBrush(pixel.first, pixel.second, isDown);
    isDown = true;
}

void PhotoEngine::requestCursor(int32_t kind, float size)
{
    requestedCursor = kind;
    requestedCursorSize = size;
    SetCursorMac(CursorKind(kind), size);
}
