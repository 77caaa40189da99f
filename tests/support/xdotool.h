// Input for window tests through xdotool (XTEST): keys, clicks, drags and
// the wheel, as a person gives them. Coordinates are relative to the
// window's top-left corner. Xvfb runs no window manager, so the window is
// raised and focused first, or keys would go nowhere. xdotool cannot drag
// files (there is no drag source): tests call the drop handler instead.
#pragma once

#include "tests/support/x11_windows.h"

#include <functional>
#include <string>
#include <vector>

namespace testing_support::xdotool {

// Runs xdotool with `arguments`; true when it succeeded.
bool run(const std::vector<std::string>& arguments);

bool focus(x11::WindowId window);
// A key or chord in xdotool's names ("Return", "space", "ctrl+b").
bool key(x11::WindowId window, const std::string& keys);
bool keyDown(x11::WindowId window, const std::string& keys);
bool keyUp(x11::WindowId window, const std::string& keys);
bool moveMouse(x11::WindowId window, int x, int y);
// Button 1 left, 2 middle, 3 right.
bool click(x11::WindowId window, int x, int y, int button = 1);
bool drag(x11::WindowId window, int fromX, int fromY, int toX, int toY, int button = 1);
// Positive clicks turn the wheel up (away from the user), negative down.
bool wheel(x11::WindowId window, int x, int y, int clicks);

// Presses `keys` as a person does, held for a few frames (ImGui 1.86 reads
// keys as held in a frame, so a press and release between two frames would
// be lost), and again, held longer, every half second or so until `done`
// holds (a press that reaches the window before it takes the keyboard is
// lost too, and a loaded machine draws frames further apart). Each press
// is released on the server, as the window may have ended meanwhile. False
// when `done` did not come within `timeoutSeconds`.
bool pressUntil(x11::WindowId window, const std::string& keys, const std::function<bool()>& done,
                double timeoutSeconds = 60.0);

} // namespace testing_support::xdotool
