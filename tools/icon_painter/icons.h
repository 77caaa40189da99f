// The editor's icons and cursor images, drawn on a 24-unit grid.
#pragma once

#include "tools/icon_painter/canvas.h"

#include <optional>
#include <string>
#include <vector>

namespace icon_painter {

// Every icon name this painter knows, in a stable order.
std::vector<std::string> IconNames();

// The icon called `name` (48 x 48 pixels; "HandOpen144" and "HandClosed144"
// 144 x 144), or nothing for a name it does not know.
std::optional<Canvas> PaintIcon(const std::string& name);

} // namespace icon_painter
