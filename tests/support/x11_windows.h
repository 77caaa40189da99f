// X11 helpers for window tests, each on a connection of its own to the
// current DISPLAY (usually the private one): find a window, send it the
// close request a window manager sends for the close button (Xvfb runs
// none), capture what it shows, and read the pointer's cursor image.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testing_support::x11 {

using WindowId = unsigned long;

// A top-level window whose name starts with `titlePrefix`, waited for up
// to `timeoutSeconds` (generous: a loaded machine maps windows late).
std::optional<WindowId> waitForWindow(const std::string& titlePrefix, double timeoutSeconds = 60.0);

// WM_DELETE_WINDOW, as a window manager sends it when the user clicks the
// window's close button.
bool sendCloseRequest(WindowId window);

// The window's title as UTF-8 (_NET_WM_NAME), or "" without one.
std::string windowTitle(WindowId window);

// The top-level windows process `pid` says it shows (_NET_WM_PID, which GLFW
// sets), whatever their titles.
std::vector<WindowId> windowsOfProcess(long pid);

// What the window shows, as 8-bit RGBA, rows top to bottom.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* pixel(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};
std::optional<RgbaImage> captureWindow(WindowId window);
// For a window of another process, which draws in its own time: captures
// until one satisfies `wanted`; that capture, or none after `timeoutSeconds`.
std::optional<RgbaImage> captureUntil(WindowId window, const std::function<bool(const RgbaImage&)>& wanted,
                                      double timeoutSeconds = 60.0);
// A capture once the window has stopped changing (a toast fading in, for
// instance): two a tenth of a second apart alike.
std::optional<RgbaImage> captureWhenSteady(WindowId window, double timeoutSeconds = 60.0);
// Waits until every request sent on `display` (an Xlib Display*, such as
// the one GLFW uses) has reached the server, so a capture made afterwards
// sees what those requests drew.
void syncDisplay(void* display);
bool savePng(const RgbaImage& image, const std::string& path);
// How many distinct RGB colours the image holds (counting stops at `limit`).
size_t distinctColours(const RgbaImage& image, size_t limit = 1u << 20);

// Pixels of two captures of one size whose colour differs by more than
// `tolerance` in a channel, within the rectangle (right and bottom
// exclusive); -1 when the sizes differ.
int changedPixels(const RgbaImage& a, const RgbaImage& b, int x0, int y0, int x1, int y1, int tolerance = 8);

// Finding what a window drew by its colours, so a test clicks a button where
// it was drawn, whatever the font made of its size.
using PixelTest = std::function<bool(const uint8_t* rgba)>;
// How many pixels pass `test`.
size_t countPixels(const RgbaImage& image, const PixelTest& test);
// An area of touching pixels (left, right, up, down) that pass a test: its
// bounding box (right and bottom exclusive) and its pixel count.
struct PixelArea {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    size_t pixels = 0;
    int centreX() const { return (left + right) / 2; }
    int centreY() const { return (top + bottom) / 2; }
};
// Every such area of the pixels that pass `test`, in the order in which
// their first pixels come reading the rows from the top.
std::vector<PixelArea> pixelAreas(const RgbaImage& image, const PixelTest& test);
// The area with the most pixels, if any.
std::optional<PixelArea> largestArea(const RgbaImage& image, const PixelTest& test);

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
