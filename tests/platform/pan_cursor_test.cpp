// The pan cursors from the bundle's "HandOpen144" and "HandClosed144", as the
// X server shows them with the pointer inside a window (this test program
// lies in the test bundle, which holds the images): an ordinary cursor size
// that follows the display's content scale, the hot spot at the centre.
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
#include <string>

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

// Both hands shown in a window of content scale `dpi` / 96: each `side`
// pixels square with its hot spot at the centre. Empty when so, otherwise
// what was shown.
std::string handsShownAt(int dpi, float scale, int side)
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
    for (CursorKind kind : {CursorKind::HandOpen, CursorKind::HandClosed}) {
        const std::string name = kind == CursorKind::HandOpen ? "open hand: " : "closed hand: ";
        cursors.request(kind, 0.0f);
        if (!cursors.shown().cursor)
            return name + "no cursor (image missing)";
        x11::syncDisplay(glfwGetX11Display());
        std::optional<x11::CursorImage> shown;
        testing_support::waitUntil([&] {
            shown = x11::currentCursor();
            return shown && shown->width == side && shown->serial != previous;
        });
        if (!shown)
            return name + "the server shows no cursor";
        if (shown->width != side || shown->height != side || shown->hotX != side / 2 || shown->hotY != side / 2)
            return name + std::to_string(shown->width) + " x " + std::to_string(shown->height) + ", hot spot " +
                   std::to_string(shown->hotX) + "," + std::to_string(shown->hotY);
        if (shown->serial == previous)
            return name + "the other hand is still shown";
        previous = shown->serial;
    }
    return "";
}

// GLFW reads the content scale once, when it starts, and Mesa's GLX finds no
// configuration for a second start in the same process here: each scale is
// shown by a process of its own.
void expectHandsShownAt(int dpi, float scale, int side)
{
    const int status = testing_support::runInChild([&] {
        const std::string wrong = handsShownAt(dpi, scale, side);
        if (!wrong.empty())
            std::fprintf(stderr, "at %d dpi: %s\n", dpi, wrong.c_str());
        return wrong.empty() ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "see the reason above";
}

TEST(PanCursors, AreTheBundlesHandsAtAnOrdinaryCursorSizeWithTheHotSpotAtTheirCentre)
{
    CORVALLE_REQUIRE_PRIVATE_DISPLAY();
    expectHandsShownAt(96, 1.0f, 32);
}

TEST(PanCursors, GrowWithTheContentScale)
{
    CORVALLE_REQUIRE_PRIVATE_DISPLAY();
    expectHandsShownAt(192, 2.0f, 64);
}

} // namespace
