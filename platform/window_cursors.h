// The editor window's cursors: the standard arrow, the open and closed hands
// of the pan tool (from the bundle's "HandOpen144" and "HandClosed144",
// high-density drawings shown at an ordinary cursor size), and one ring
// cursor each for the brush and the eraser.
//
// Caveats:
// - A request changes the cursor only while the pointer is inside the window
//   (tracked from GLFW's enter and leave events), so the embedding program's
//   cursor is left alone elsewhere.
// - The ring follows the brush size, which changes every frame while the
//   zoom glides: each ring cursor is rebuilt only when the rounded size
//   changes, and there is one of each, destroyed with the window.
// - Rings and hands follow the window's content scale: a cursor made for
//   another scale is made again at the next request.
// - Main thread only, like every GLFW call.
#pragma once

#include "platform/cursor_images.h"
#include "platform/cursors.h"
#include "platform/glfw_handles.h"

#include <optional>

class WindowCursors {
public:
    // Loads the pan cursors; a missing image is logged ("image1 nil",
    // "image2 nil") and its tool shows the default cursor.
    explicit WindowCursors(GLFWwindow* window);
    WindowCursors(const WindowCursors&) = delete;
    WindowCursors& operator=(const WindowCursors&) = delete;

    // From GLFW's enter and leave events.
    void setPointerInside(bool inside) { pointerInside_ = inside; }
    // From GLFW's framebuffer-size events: the pixels of a window unit, which
    // the ring is drawn at, may have changed (a window moved to a display of
    // another density). Read here, not at every request: on X11 each read is
    // a round trip to the server, and the ring is requested every frame.
    void framebufferResized();
    bool pointerInside() const { return pointerInside_; }

    // SetCursorMac's request. Kinds above Eraser change nothing.
    void request(CursorKind kind, float size);

    // What the window shows, as last set through a request.
    struct Shown {
        CursorKind kind = CursorKind::Arrow;
        GLFWcursor* cursor = nullptr; // null: the default cursor
        bool hidden = false;
    };
    const Shown& shown() const { return shown_; }
    // The rounded brush size the ring cursor was last built for; -1 before.
    long ringSize(CursorKind kind) const;
    // How many ring cursors were built so far (brush and eraser together).
    int ringsBuilt() const { return ringsBuilt_; }

private:
    struct Ring {
        GlfwCursorHandle cursor;
        long roundedSize = -1;
        float scale = 0.0f;
    };
    // A pan cursor's image as the bundle holds it, and the cursor made from
    // it for `scale`.
    struct Hand {
        std::optional<CursorImage> image;
        GlfwCursorHandle cursor;
        float scale = 0.0f;
    };
    GLFWcursor* ringCursor(Ring& ring, float size, const char* missingText);
    GLFWcursor* handCursor(Hand& hand);
    void show(CursorKind kind, GLFWcursor* cursor);

    GLFWwindow* window_;
    float pixelScale_ = 1.0f;
    bool pointerInside_ = false;
    GlfwCursorHandle arrow_;
    Hand handOpen_;
    Hand handClosed_;
    Ring brush_;
    Ring eraser_;
    int ringsBuilt_ = 0;
    Shown shown_;
};

// Makes `cursors` the target of SetCursorMac for one scope (the window's
// life); outside it SetCursorMac changes nothing.
class ActiveCursorTarget {
public:
    explicit ActiveCursorTarget(WindowCursors& cursors);
    ~ActiveCursorTarget();
    ActiveCursorTarget(const ActiveCursorTarget&) = delete;
    ActiveCursorTarget& operator=(const ActiveCursorTarget&) = delete;
};
