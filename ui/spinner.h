// A busy indicator for Dear ImGui: an arc that runs round a circle and
// stretches and shrinks as it goes, for waits whose length is unknown.
#pragma once

#include <imgui.h>

namespace ImGui {

// Reserves an item of 2·radius × 2·(radius + FramePadding.y) and strokes an
// open arc of 30 points on a circle of `radius` about its centre, `thickness`
// wide, in `color`. The arc's start and length follow the context's time, so
// it moves only while frames are drawn. Returns whether the item was added
// (false when the window is collapsed or the item is clipped away).
bool Spinner(const char* label, float radius, int thickness, const ImU32& color);

} // namespace ImGui
