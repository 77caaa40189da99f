// What a window drew in the last headless frame, read back from its draw
// list as a user sees it: the rectangles of its frames (buttons, sliders),
// images and texts, so a test can tell whether any two of them lie on top of
// each other.
#pragma once

#include <imgui.h>

#include <string>
#include <vector>

namespace engine_test {

struct DrawnItem {
    std::string text; // the glyphs drawn on or as the item, without blanks
    ImVec2 min;
    ImVec2 max;
    bool image = false; // an image that lies on no frame (an icon)
};

// The items the window called `windowName` drew in the last frame whose
// centre lies between `top` and `bottom`: each filled frame with the glyphs
// and images that lie on it (a slider's grab, a button's label or icon),
// each image on no frame, and each run of glyphs on no frame (a text). A
// window's own background is not an item.
std::vector<DrawnItem> drawnItems(const char* windowName, float top, float bottom);

// "" when no two items overlap, otherwise the first pair that does.
std::string describeOverlap(const std::vector<DrawnItem>& items);

} // namespace engine_test
