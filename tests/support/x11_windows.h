// X11 helpers for window tests, each on a connection of its own to the
// current DISPLAY (usually the private one): find a window, send it the
// close request a window manager sends for the close button (Xvfb runs
// none), capture what it shows, and read the pointer's cursor image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support::x11 {

using WindowId = unsigned long;

// A top-level window whose name starts with `titlePrefix`, waited for up
// to `timeoutSeconds`.
std::optional<WindowId> waitForWindow(const std::string& titlePrefix, double timeoutSeconds = 20.0);

// WM_DELETE_WINDOW, as a window manager sends it when the user clicks the
// window's close button.
bool sendCloseRequest(WindowId window);

// What the window shows, as 8-bit RGBA, rows top to bottom.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* pixel(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};
std::optional<RgbaImage> captureWindow(WindowId window);
// Waits until every request sent on `display` (an Xlib Display*, such as
// the one GLFW uses) has reached the server, so a capture made afterwards
// sees what those requests drew.
void syncDisplay(void* display);
bool savePng(const RgbaImage& image, const std::string& path);
// How many distinct RGB colours the image holds (counting stops at `limit`).
size_t distinctColours(const RgbaImage& image, size_t limit = 1u << 20);

// The cursor the server shows at the pointer (XFixes).
struct CursorImage {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    unsigned long serial = 0; // changes whenever the cursor changes
};
std::optional<CursorImage> currentCursor();

// The pointer's position relative to the window's top-left corner.
bool pointerInWindow(WindowId window, int& x, int& y);

} // namespace testing_support::x11
