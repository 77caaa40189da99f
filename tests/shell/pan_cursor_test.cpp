// The pan cursors from the bundle's "HandOpen144" and "HandClosed144", as the
// X server shows them with the pointer inside a window (this test program
// lies in the test bundle, which holds the images): an ordinary cursor size
// that follows the display's content scale, the hot spot at the centre.
#include "shell/window_cursors.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/private_display.h"
#include "tests/support/x11_windows.h"
#include "tests/support/xdotool.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

namespace x11 = testing_support::x11;

// The display's resource database (what GLFW reads its content scale from,
// as "Xft.dpi") for one scope; GLFW reads it when it starts.
class ResourceDatabase {
public:
    explicit ResourceDatabase(const std::string& resources)
    {
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return;
        XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.c_str()), int(resources.size()));
        XCloseDisplay(display);
        set_ = true;
    }
    ~ResourceDatabase()
    {
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return;
        XDeleteProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER);
        XCloseDisplay(display);
    }
    ResourceDatabase(const ResourceDatabase&) = delete;
    ResourceDatabase& operator=(const ResourceDatabase&) = delete;
    bool set() const { return set_; }

private:
    bool set_ = false;
};

// Both hands shown in a window of content scale `dpi` / 96: each is `side`
// pixels square with its hot spot at the centre.
void expectHandsOfSide(int dpi, float scale, int side)
{
    ResourceDatabase resources("Xft.dpi:\t" + std::to_string(dpi) + "\n");
    ASSERT_TRUE(resources.set());
    testing_support::GlTestContext context;
    ASSERT_TRUE(context.ready());
    float scaleX = 0.0f;
    float scaleY = 0.0f;
    glfwGetWindowContentScale(context.window(), &scaleX, &scaleY);
    ASSERT_EQ(scaleX, scale);
    glfwShowWindow(context.window());
    glfwSetWindowSize(context.window(), 300, 300);
    testing::internal::CaptureStderr();
    WindowCursors cursors(context.window());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("nil"), std::string::npos) << log;

    const x11::WindowId window = glfwGetX11Window(context.window());
    ASSERT_TRUE(testing_support::xdotool::moveMouse(window, 100, 100));
    cursors.setPointerInside(true);
    unsigned long previous = 0;
    for (CursorKind kind : {CursorKind::HandOpen, CursorKind::HandClosed}) {
        SCOPED_TRACE(int(kind));
        cursors.request(kind, 0.0f);
        ASSERT_NE(cursors.shown().cursor, nullptr);
        x11::syncDisplay(glfwGetX11Display());
        std::optional<x11::CursorImage> shown;
        for (int attempt = 0; attempt < 500; ++attempt) {
            shown = x11::currentCursor();
            if (shown && shown->width == side && shown->serial != previous)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->width, side);
        EXPECT_EQ(shown->height, side);
        EXPECT_EQ(shown->hotX, side / 2);
        EXPECT_EQ(shown->hotY, side / 2);
        EXPECT_NE(shown->serial, previous) << "the other hand is still shown";
        previous = shown->serial;
    }
}

TEST(PanCursors, AreTheBundlesHandsAtAnOrdinaryCursorSizeWithTheHotSpotAtTheirCentre)
{
    CORVALLE_REQUIRE_PRIVATE_DISPLAY();
    expectHandsOfSide(96, 1.0f, 32);
}

TEST(PanCursors, GrowWithTheContentScale)
{
    CORVALLE_REQUIRE_PRIVATE_DISPLAY();
    expectHandsOfSide(192, 2.0f, 64);
}

} // namespace
