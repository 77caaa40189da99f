#include "platform/window_cursors.h"

#include "platform/bundle_resources.h"
#include "platform/content_scale.h"
#include "platform/cursor_images.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

WindowCursors* activeCursors = nullptr;

void logLine(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
}

GlfwCursorHandle makeCursor(const CursorImage& image)
{
    GLFWimage glfwImage;
    glfwImage.width = image.width;
    glfwImage.height = image.height;
    glfwImage.pixels = const_cast<unsigned char*>(image.rgba.data());
    return GlfwCursorHandle(glfwCreateCursor(&glfwImage, image.hotX, image.hotY));
}

std::optional<CursorImage> loadPanImage(const char* resource, const char* missingText)
{
    std::optional<CursorImage> image = decodeCentredCursorImage(loadResource(resource, "png"));
    if (!image)
        logLine(missingText);
    return image;
}

} // namespace

WindowCursors::WindowCursors(GLFWwindow* window)
    : window_(window), arrow_(glfwCreateStandardCursor(GLFW_ARROW_CURSOR)),
      handOpen_{loadPanImage("HandOpen144", "image1 nil"), nullptr, 0.0f},
      handClosed_{loadPanImage("HandClosed144", "image2 nil"), nullptr, 0.0f}
{
    framebufferResized();
    handCursor(handOpen_);
    handCursor(handClosed_);
}

void WindowCursors::framebufferResized()
{
    pixelScale_ = windowPixelScale(window_);
}

long WindowCursors::ringSize(CursorKind kind) const
{
    return kind == CursorKind::Eraser ? eraser_.roundedSize : brush_.roundedSize;
}

GLFWcursor* WindowCursors::ringCursor(Ring& ring, float size, const char* missingText)
{
    // The size is in window units, as the brush on screen is: drawn at the
    // pixels of a unit, not the content scale, which on X11 scales nothing
    // else of the window.
    const float scale = pixelScale_;
    // A brush wider than the largest cursor (a large radius at a high zoom)
    // is shown by the largest ring: keeping the last ring, the cursor would
    // show a size that is not the brush's, and the refusal would be logged
    // in every frame. NaN stays NaN and is refused below.
    size = std::min(size, float(largestRingCursorSize(scale)));
    const long rounded = std::isfinite(size) ? std::lround(size) : -1;
    if (ring.cursor && rounded == ring.roundedSize && scale == ring.scale)
        return ring.cursor.get();
    std::optional<CursorImage> image = rounded >= 0 ? makeRingCursorImage(double(rounded), scale) : std::nullopt;
    if (!image) {
        logLine(missingText);
        return ring.cursor.get();
    }
    ring.cursor = makeCursor(*image);
    ring.roundedSize = rounded;
    ring.scale = scale;
    ++ringsBuilt_;
    return ring.cursor.get();
}

GLFWcursor* WindowCursors::handCursor(Hand& hand)
{
    if (!hand.image)
        return nullptr;
    const float scale = windowContentScale(window_);
    if (hand.cursor && scale == hand.scale)
        return hand.cursor.get();
    std::optional<CursorImage> image = makePanCursorImage(*hand.image, scale);
    if (!image)
        return hand.cursor.get();
    hand.cursor = makeCursor(*image);
    hand.scale = scale;
    return hand.cursor.get();
}

void WindowCursors::show(CursorKind kind, GLFWcursor* cursor)
{
    // The editor asks every frame; the window keeps its cursor, so only a
    // change goes to the display server. A ring rebuilt for a new size is a
    // new cursor: it is made before the old one goes, so never the same.
    if (cursor != shown_.cursor)
        glfwSetCursor(window_, cursor);
    shown_.kind = kind;
    shown_.cursor = cursor;
}

void WindowCursors::request(CursorKind kind, float size)
{
    if (!pointerInside_)
        return;
    switch (kind) {
    case CursorKind::Hide:
        glfwSetInputMode(window_, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
        shown_.hidden = true;
        break;
    case CursorKind::Unhide:
        glfwSetInputMode(window_, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
        shown_.hidden = false;
        break;
    case CursorKind::Arrow:
        show(kind, arrow_.get());
        break;
    case CursorKind::HandOpen:
        show(kind, handCursor(handOpen_));
        break;
    case CursorKind::HandClosed:
        show(kind, handCursor(handClosed_));
        break;
    case CursorKind::Brush:
        show(kind, ringCursor(brush_, size, "image3 nil"));
        break;
    case CursorKind::Eraser:
        show(kind, ringCursor(eraser_, size, "image4 nil"));
        break;
    default:
        break;
    }
}

ActiveCursorTarget::ActiveCursorTarget(WindowCursors& cursors)
{
    activeCursors = &cursors;
}

ActiveCursorTarget::~ActiveCursorTarget()
{
    activeCursors = nullptr;
}

void SetCursorMac(CursorKind kind, float size)
{
    if (activeCursors)
        activeCursors->request(kind, size);
}
