// The pan cursors from the bundle's "HandOpen144" and "HandClosed144", as the
// X server shows them with the pointer inside a window (this test program
// lies in the test bundle, which holds the images).
#include "shell/window_cursors.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/private_display.h"
#include "tests/support/test_support.h"
#include "tests/support/x11_windows.h"
#include "tests/support/xdotool.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <gtest/gtest.h>

namespace {

namespace x11 = testing_support::x11;

// Shows the GL test window at 300 by 300 and builds its cursors, then asks the X server which
// cursor it really shows for each hand in turn. The images are 144 pixels square, so the hot spot
// at their centre is 72, 72.
TEST(PanCursors, AreTheBundlesHandImagesWithTheHotSpotAtTheirCentre)
{
    CORVALLE_REQUIRE_PRIVATE_DISPLAY();
    testing_support::GlTestContext context;
    ASSERT_TRUE(context.ready());
    glfwShowWindow(context.window());
    glfwSetWindowSize(context.window(), 300, 300);
    // Everything WindowCursors writes to stderr while it is built is captured, and any "nil" in it
    // fails the test.
    testing::internal::CaptureStderr();
    WindowCursors cursors(context.window());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("nil"), std::string::npos) << log;

    const x11::WindowId window = glfwGetX11Window(context.window());
    // The pointer must lie inside the window, or the server would not show the window's cursor.
    ASSERT_TRUE(testing_support::xdotool::moveMouse(window, 100, 100));
    cursors.setPointerInside(true);
    unsigned long previous = 0;
    for (CursorKind kind : {CursorKind::HandOpen, CursorKind::HandClosed}) {
        SCOPED_TRACE(int(kind));
        cursors.request(kind, 0.0f);
        ASSERT_NE(cursors.shown().cursor, nullptr);
        // Flushes the cursor change to the server. The server still applies it on its own time, so
        // the loop below polls.
        x11::syncDisplay(glfwGetX11Display());
        std::optional<x11::CursorImage> shown;
        testing_support::waitUntil([&] {
            shown = x11::currentCursor();
            // Both hands are 144 wide, so only a new serial shows that the second hand has
            // replaced the first.
            return shown && shown->width == 144 && shown->serial != previous;
        });
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->width, 144);
        EXPECT_EQ(shown->height, 144);
        EXPECT_EQ(shown->hotX, 72);
        EXPECT_EQ(shown->hotY, 72);
        EXPECT_NE(shown->serial, previous) << "the other hand is still shown";
        previous = shown->serial;
    }
}

} // namespace
