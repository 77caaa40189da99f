// Whether a window can be opened at all: the shell asks before it starts GTK
// or GLFW for a chooser or the clipboard, and the programs that open the
// editor ask before they load the networks, instead of failing later.
#pragma once

#include <cstdlib>

// True when an X11 or Wayland display is named in the environment.
inline bool displayAvailable()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}
