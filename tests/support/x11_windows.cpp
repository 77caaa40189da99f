/*
 * X11 queries for window tests: finding windows by title prefix or by process, sending close
 * requests, and capturing a window's pixels as RGBA. Each server call opens its own connection
 * through openDisplay and closes it on return, so these functions share no Xlib state with GLFW's
 * connection or with each other, and a test's person thread can call them. The image functions
 * (colour counts, pixel differences, flood-filled areas) then work on the captured RgbaImage
 * values alone, without the server.
 */
#include "tests/support/x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <lodepng.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <thread>

namespace testing_support::x11 {
namespace {

// Lets unique_ptr close a connection with XCloseDisplay when the handle leaves scope.
struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

// The null name connects to the display named by $DISPLAY; the handle is empty when that fails,
// and every caller checks it.
DisplayHandle openDisplay()
{
    return DisplayHandle(XOpenDisplay(nullptr));
}

// Frees Xlib-allocated memory, such as child lists and cursor images, when a unique_ptr owns it.
struct XFreeDeleter {
    void operator()(void* data) const { XFree(data); }
};

// The window's _NET_WM_NAME, which holds its title as UTF-8; none when the
// window has no such property.
std::optional<std::string> utf8Title(Display* display, Window window)
{
    // With only_if_exists False the atoms are created if the server lacks them, so the type
    // comparison below always has real atoms.
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> title;
    // The length is counted in 32-bit units, so a title of up to 256 KiB is read whole; a property
    // of another type or format is left as none.
    if (XGetWindowProperty(display, window, name, 0, 65536, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data && type == utf8 && format == 8)
        title.emplace(reinterpret_cast<const char*>(data), count);
    // Data is freed whenever Xlib returned some, whether or not it became the title.
    if (data)
        XFree(data);
    return title;
}

// The window's title as UTF-8, to compare with the UTF-8 titles the tests
// look for. WM_NAME is only a fall-back for windows without _NET_WM_NAME:
// GLFW stores it in Latin-1 or compound text, so a title with a character
// beyond ASCII (a photo's path in it) never matches there.
std::string windowName(Display* display, Window window)
{
    // An empty _NET_WM_NAME still counts as the title; only a missing or differently typed
    // property falls back to WM_NAME.
    if (std::optional<std::string> title = utf8Title(display, window))
        return *title;
    char* name = nullptr;
    std::string result;
    // XFetchName gives a nonzero status and a string only when WM_NAME is set; otherwise the
    // result stays empty.
    if (XFetchName(display, window, &name) && name)
        result = name;
    if (name)
        XFree(name);
    return result;
}

// Looks only at the direct children of parent, in XQueryTree's stacking order (bottom first), and
// gives the first whose title starts with prefix.
std::optional<WindowId> findWindow(Display* display, Window parent, const std::string& prefix)
{
    Window root = 0;
    Window parentOut = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &parentOut, &children, &count))
        return std::nullopt;
    // Owning the child list frees it on every return, including the early one from inside the
    // loop.
    std::unique_ptr<Window, XFreeDeleter> owned(children);
    for (unsigned i = 0; i < count; ++i) {
        // rfind at position 0 matches only at the start, so this is a prefix test.
        if (windowName(display, children[i]).rfind(prefix, 0) == 0)
            return WindowId(children[i]);
    }
    return std::nullopt;
}

} // namespace

// Polls every 20 ms for a matching window that is also viewable; one found but not yet mapped is
// looked for again. A timeout of zero or less returns none without looking.
std::optional<WindowId> waitForWindow(const std::string& titlePrefix, double timeoutSeconds)
{
    DisplayHandle display = openDisplay();
    if (!display)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        XWindowAttributes attributes;
        if (auto found = findWindow(display.get(), DefaultRootWindow(display.get()), titlePrefix)) {
            if (XGetWindowAttributes(display.get(), Window(*found), &attributes) && attributes.map_state == IsViewable)
                return found;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

// Reads only _NET_WM_NAME, with no WM_NAME fall-back; empty when it is missing or the display
// cannot be opened.
std::string windowTitle(WindowId window)
{
    DisplayHandle display = openDisplay();
    if (!display)
        return "";
    return utf8Title(display.get(), Window(window)).value_or("");
}

// Gives the root's direct children whose _NET_WM_PID equals pid; a window without that property is
// never included.
std::vector<WindowId> windowsOfProcess(long pid)
{
    DisplayHandle display = openDisplay();
    if (!display)
        return {};
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display.get(), DefaultRootWindow(display.get()), &root, &parent, &children, &count))
        return {};
    std::unique_ptr<Window, XFreeDeleter> owned(children);
    const Atom pidAtom = XInternAtom(display.get(), "_NET_WM_PID", False);
    std::vector<WindowId> windows;
    for (unsigned i = 0; i < count; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // Xlib hands format-32 property items back as C longs, so the single item is read as
        // unsigned long.
        if (XGetWindowProperty(display.get(), children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &after, &data) == Success &&
            data && type == XA_CARDINAL && format == 32 && items == 1 &&
            *reinterpret_cast<const unsigned long*>(data) == static_cast<unsigned long>(pid))
            windows.push_back(WindowId(children[i]));
        if (data)
            XFree(data);
    }
    return windows;
}

// Sends the WM_DELETE_WINDOW client message that a window manager sends for the close button,
// directly to the window. True means only that the event was sent, not that the window closed.
bool sendCloseRequest(WindowId window)
{
    DisplayHandle display = openDisplay();
    if (!display)
        return false;
    XEvent event;
    std::memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window);
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // l[0] names the protocol and l[1] carries its timestamp, the layout of a WM_PROTOCOLS
    // message.
    event.xclient.data.l[0] = long(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask, the event goes to the client that created the window.
    const Status sent = XSendEvent(display.get(), Window(window), False, NoEventMask, &event);
    // XSync returns once the server has handled the request, before the connection is closed.
    XSync(display.get(), False);
    return sent != 0;
}

// Reads the whole window as one ZPixmap image and converts it pixel by pixel to RGBA with alpha
// 255. Gives none when the display, the window's attributes or the image cannot be had.
std::optional<RgbaImage> captureWindow(WindowId window)
{
    DisplayHandle display = openDisplay();
    if (!display)
        return std::nullopt;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display.get(), Window(window), &attributes) || attributes.width <= 0 ||
        attributes.height <= 0)
        return std::nullopt;
    XImage* raw = XGetImage(display.get(), Window(window), 0, 0, unsigned(attributes.width),
                            unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!raw)
        return std::nullopt;
    struct ImageDestroyer {
        void operator()(XImage* image) const { XDestroyImage(image); }
    };
    std::unique_ptr<XImage, ImageDestroyer> image(raw);
    RgbaImage result;
    result.width = attributes.width;
    result.height = attributes.height;
    result.rgba.resize(size_t(result.width) * size_t(result.height) * 4);
    for (int y = 0; y < result.height; ++y) {
        for (int x = 0; x < result.width; ++x) {
            const unsigned long value = XGetPixel(image.get(), x, y);
            uint8_t* out = &result.rgba[(size_t(y) * size_t(result.width) + size_t(x)) * 4];
            // Each channel is masked, then shifted down by its mask's trailing zeros: with
            // red_mask 0xFF0000 the shift is 16, so pixel 0x336699 gives red 0x33, green 0x66 and
            // blue 0x99.
            out[0] = uint8_t((value & image->red_mask) >> __builtin_ctzl(image->red_mask));
            out[1] = uint8_t((value & image->green_mask) >> __builtin_ctzl(image->green_mask));
            out[2] = uint8_t((value & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
            out[3] = 255;
        }
    }
    return result;
}

// The do-while captures at least once, even with a zero timeout, then every 10 ms until wanted
// accepts a capture; a failed capture counts as not wanted.
std::optional<RgbaImage> captureUntil(WindowId window, const std::function<bool(const RgbaImage&)>& wanted,
                                      double timeoutSeconds)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    do {
        std::optional<RgbaImage> image = captureWindow(window);
        if (image && wanted(*image))
            return image;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < giveUp);
    return std::nullopt;
}

// Accepts a capture once it equals the one before it. The first comparison is with the capture
// taken just before, with no pause between; after each change it sleeps 100 ms more, so later
// pairs are about 110 ms apart.
std::optional<RgbaImage> captureWhenSteady(WindowId window, double timeoutSeconds)
{
    std::optional<RgbaImage> previous = captureWindow(window);
    return captureUntil(
        window,
        [&](const RgbaImage& image) {
            const bool steady = previous && image.rgba == previous->rgba;
            previous = image;
            if (!steady)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return steady;
        },
        timeoutSeconds);
}

// A null display does nothing; otherwise XSync returns once the server has handled every request
// sent on that connection.
void syncDisplay(void* display)
{
    if (display)
        XSync(static_cast<Display*>(display), False);
}

// lodepng returns 0 on success; width, height and the rgba size must agree, as captureWindow makes
// them.
bool savePng(const RgbaImage& image, const std::string& path)
{
    return lodepng::encode(path, image.rgba, unsigned(image.width), unsigned(image.height), LCT_RGBA, 8) == 0;
}

// Counts colours by red, green and blue only, packed as 0xRRGGBB, and stops once limit is reached:
// five colours with limit 2 gives 2.
size_t distinctColours(const RgbaImage& image, size_t limit)
{
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 3 < image.rgba.size() && colours.size() < limit; i += 4)
        colours.insert(uint32_t(image.rgba[i]) << 16 | uint32_t(image.rgba[i + 1]) << 8 | image.rgba[i + 2]);
    return colours.size();
}

// Counts pixels in the half-open rectangle x0..x1 by y0..y1, clipped to the image, where red,
// green or blue differs by more than tolerance; alpha is ignored. Images of different sizes give
// -1. With tolerance 2, red 100 against 103 counts; 100 against 102 does not.
int changedPixels(const RgbaImage& a, const RgbaImage& b, int x0, int y0, int x1, int y1, int tolerance)
{
    if (a.width != b.width || a.height != b.height)
        return -1;
    int changed = 0;
    for (int y = std::max(0, y0); y < std::min(a.height, y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(a.width, x1); ++x) {
            const uint8_t* p = a.pixel(x, y);
            const uint8_t* q = b.pixel(x, y);
            changed += std::abs(p[0] - q[0]) > tolerance || std::abs(p[1] - q[1]) > tolerance ||
                       std::abs(p[2] - q[2]) > tolerance;
        }
    }
    return changed;
}

// test sees the four RGBA bytes of each pixel in turn; trailing bytes short of a whole pixel are
// skipped.
size_t countPixels(const RgbaImage& image, const PixelTest& test)
{
    size_t count = 0;
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4)
        count += test(&image.rgba[i]) ? 1 : 0;
    return count;
}

// Finds each region of passing pixels that touch edge to edge (not diagonally), with an explicit
// stack rather than recursion, so a large region cannot overflow the call stack. Areas come in
// row-major order of their first pixel.
std::vector<PixelArea> pixelAreas(const RgbaImage& image, const PixelTest& test)
{
    const size_t size = size_t(image.width) * size_t(image.height);
    std::vector<bool> seen(size, false);
    std::vector<size_t> pending;
    std::vector<PixelArea> areas;
    for (size_t start = 0; start < size; ++start) {
        if (seen[start] || !test(&image.rgba[start * 4]))
            continue;
        PixelArea area;
        area.left = area.right = int(start % size_t(image.width));
        area.top = area.bottom = int(start / size_t(image.width));
        // A pixel is marked seen when it is pushed, not when it is popped, so none is pushed
        // twice.
        seen[start] = true;
        pending.push_back(start);
        while (!pending.empty()) {
            const size_t at = pending.back();
            pending.pop_back();
            const int x = int(at % size_t(image.width));
            const int y = int(at / size_t(image.width));
            ++area.pixels;
            area.left = std::min(area.left, x);
            // Right and bottom are exclusive: a lone pixel at (3, 5) gives left 3, right 4, top 5,
            // bottom 6 and one pixel.
            area.right = std::max(area.right, x + 1);
            area.top = std::min(area.top, y);
            area.bottom = std::max(area.bottom, y + 1);
            const auto visit = [&](int nx, int ny) {
                if (nx < 0 || ny < 0 || nx >= image.width || ny >= image.height)
                    return;
                const size_t next = size_t(ny) * size_t(image.width) + size_t(nx);
                if (!seen[next] && test(&image.rgba[next * 4])) {
                    seen[next] = true;
                    pending.push_back(next);
                }
            };
            visit(x - 1, y);
            visit(x + 1, y);
            visit(x, y - 1);
            visit(x, y + 1);
        }
        areas.push_back(area);
    }
    return areas;
}

// max_element keeps the first of equal maxima, so a tie goes to the area found first in scan
// order; none when no pixel passes test.
std::optional<PixelArea> largestArea(const RgbaImage& image, const PixelTest& test)
{
    const std::vector<PixelArea> areas = pixelAreas(image, test);
    const auto largest = std::max_element(areas.begin(), areas.end(), [](const PixelArea& a, const PixelArea& b) {
        return a.pixels < b.pixels;
    });
    if (largest == areas.end())
        return std::nullopt;
    return *largest;
}

// Gives the size, hot spot and serial of the current cursor through XFixes, without its pixels;
// none when the display or the extension is unavailable.
std::optional<CursorImage> currentCursor()
{
    DisplayHandle display = openDisplay();
    if (!display)
        return std::nullopt;
    int eventBase = 0;
    int errorBase = 0;
    if (!XFixesQueryExtension(display.get(), &eventBase, &errorBase))
        return std::nullopt;
    std::unique_ptr<XFixesCursorImage, XFreeDeleter> cursor(XFixesGetCursorImage(display.get()));
    if (!cursor)
        return std::nullopt;
    CursorImage result;
    result.width = cursor->width;
    result.height = cursor->height;
    result.hotX = cursor->xhot;
    result.hotY = cursor->yhot;
    // Different cursor images carry different serials, so two calls that give different serials
    // saw different cursors.
    result.serial = cursor->cursor_serial;
    return result;
}

// Writes the pointer's position relative to the window into x and y; false when the display cannot
// be opened or XQueryPointer finds the pointer on another screen.
bool pointerInWindow(WindowId window, int& x, int& y)
{
    DisplayHandle display = openDisplay();
    if (!display)
        return false;
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    unsigned mask = 0;
    return XQueryPointer(display.get(), Window(window), &root, &child, &rootX, &rootY, &x, &y, &mask) != 0;
}

} // namespace testing_support::x11
