// Mouse cursors of the editor window. The editor asks for the cursor that
// fits its current tool; the window shell sets it only while the pointer is
// inside the editor window, so the embedding program's cursor is left alone
// elsewhere.
#pragma once

#include <cstdint>

// The cursor the editor asks for.
enum class CursorKind : int32_t {
    Hide = 0,
    Unhide = 1,
    Arrow = 2,
    HandOpen = 3,
    HandClosed = 4,
    Brush = 5,  // a ring of the brush's size
    Eraser = 6, // a ring of the eraser's size
};

// Sets the editor window's cursor. `size` is the ring's diameter in window
// units, read for Brush and Eraser only. Without an editor window, with the
// pointer outside it, or for a kind above Eraser, nothing changes.
void SetCursorMac(CursorKind kind, float size);
