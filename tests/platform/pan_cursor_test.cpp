// The pan cursors from the bundle's "HandOpen144" and "HandClosed144", as the
// X server shows them with the pointer inside a window (this test program
// lies in the test bundle, which holds the images): an ordinary cursor size
// that follows the display's content scale, the hot spot at the centre. And
// the brush's ring, which must match the brush on screen whatever that scale.
#include "platform/window_cursors.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/private_display.h"
#include "tests/support/test_support.h"
#include "tests/support/x11_windows.h"
#include "tests/support/xdotool.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace x11 = testing_support::x11;

// The display's resource database (what GLFW reads its content scale from,
// as "Xft.dpi") for one scope; GLFW reads it when it starts. Set by xprop:
// a connection of this process's own, closed while GLFW is not running,
// would leave Mesa's GLX unable to find a configuration for the next one.
class ResourceDatabase {
public:
    explicit ResourceDatabase(const std::string& resources)
        : xprop_(testing_support::findOnPath("xprop"))
    {
        set_ = !xprop_.empty() &&
               testing_support::runProgram({xprop_, "-root", "-f", "RESOURCE_MANAGER", "8s", "-set",
                                            "RESOURCE_MANAGER", resources})
                       .status == 0;
    }
    ~ResourceDatabase()
    {
        if (set_)
            testing_support::runProgram({xprop_, "-root", "-remove", "RESOURCE_MANAGER"});
    }
    ResourceDatabase(const ResourceDatabase&) = delete;
    ResourceDatabase& operator=(const ResourceDatabase&) = delete;
    bool set() const { return set_; }

private:
    std::string xprop_;
    bool set_ = false;
};

struct ExpectedCursor {
    CursorKind kind;
    float size; // requested
    int side;
    int hotX, hotY;
};

// The cursors requested in a window of content scale `dpi` / 96, as the
// server shows them. Empty when each is as expected, otherwise what was
// shown.
std::string cursorsShownAt(int dpi, float scale, const std::vector<ExpectedCursor>& expected)
{
    ResourceDatabase resources("Xft.dpi:\t" + std::to_string(dpi) + "\n");
    if (!resources.set())
        return "xprop could not set the display's resources";
    testing_support::GlTestContext context;
    if (!context.ready())
        return "no GL context";
    float scaleX = 0.0f;
    float scaleY = 0.0f;
    glfwGetWindowContentScale(context.window(), &scaleX, &scaleY);
    if (scaleX != scale)
        return "content scale " + std::to_string(scaleX);
    glfwShowWindow(context.window());
    glfwSetWindowSize(context.window(), 300, 300);
    WindowCursors cursors(context.window());

    const x11::WindowId window = glfwGetX11Window(context.window());
    // Moved twice: xdotool waits for a move, and an earlier run of this
    // process may have left the pointer at the second place.
    if (!testing_support::xdotool::moveMouse(window, 200, 200) ||
        !testing_support::xdotool::moveMouse(window, 100, 100))
        return "xdotool could not move the pointer";
    cursors.setPointerInside(true);
    unsigned long previous = 0;
    for (const ExpectedCursor& cursor : expected) {
        const std::string name = "cursor " + std::to_string(int(cursor.kind)) + ": ";
        cursors.request(cursor.kind, cursor.size);
        if (!cursors.shown().cursor)
            return name + "no cursor (image missing)";
        x11::syncDisplay(glfwGetX11Display());
        std::optional<x11::CursorImage> shown;
        testing_support::waitUntil([&] {
            shown = x11::currentCursor();
            return shown && shown->width == cursor.side && shown->serial != previous;
        });
        if (!shown)
            return name + "the server shows no cursor";
        if (shown->width != cursor.side || shown->height != cursor.side || shown->hotX != cursor.hotX ||
            shown->hotY != cursor.hotY)
            return name + std::to_string(shown->width) + " x " + std::to_string(shown->height) + ", hot spot " +
                   std::to_string(shown->hotX) + "," + std::to_string(shown->hotY);
        if (shown->serial == previous)
            return name + "the cursor before is still shown";
        previous = shown->serial;
    }
    return "";
}

// GLFW reads the content scale once, when it starts, and Mesa's GLX finds no
// configuration for a second start in the same process here: each scale is
// shown by a process of its own.
void expectCursorsShownAt(int dpi, float scale, const std::vector<ExpectedCursor>& expected)
{
    const int status = testing_support::runInChild([&] {
        const std::string wrong = cursorsShownAt(dpi, scale, expected);
        if (!wrong.empty())
            std::fprintf(stderr, "at %d dpi: %s\n", dpi, wrong.c_str());
        return wrong.empty() ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "see the reason above";
}

// Both hands, `side` pixels square with the hot spot at the centre.
std::vector<ExpectedCursor> hands(int side)
{
    return {{CursorKind::HandOpen, 0.0f, side, side / 2, side / 2},
            {CursorKind::HandClosed, 0.0f, side, side / 2, side / 2}};
}

TEST(PanCursors, AreTheBundlesHandsAtAnOrdinaryCursorSizeWithTheHotSpotAtTheirCentre)
{
    CORVALLE_REQUIRE_PRIVATE_DISPLAY();
    expectCursorsShownAt(96, 1.0f, hands(32));
}

TEST(PanCursors, GrowWithTheContentScale)
{
    CORVALLE_REQUIRE_PRIVATE_DISPLAY();
    expectCursorsShownAt(192, 2.0f, hands(64));
}

// The ring's size is in window units, which on X11 are device pixels at any
// content scale (the window is not scaled): the ring of a brush 100 units
// wide is 95 pixels square there, at 96 dpi and at 192.
TEST(RingCursors, KeepTheBrushsSizeOnScreenAtEveryContentScale)
{
    CORVALLE_REQUIRE_PRIVATE_DISPLAY();
    const std::vector<ExpectedCursor> rings = {{CursorKind::Brush, 100.0f, 95, 46, 49},
                                               {CursorKind::Eraser, 50.0f, 50, 23, 26}};
    expectCursorsShownAt(96, 1.0f, rings);
    expectCursorsShownAt(192, 2.0f, rings);
}

} // namespace
