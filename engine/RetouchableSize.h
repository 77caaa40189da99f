// The smallest photo the retouch is computed for: more than 4 pixels on at
// least one side. The tiled prediction is never run on a smaller one, so
// every way a photo comes in refuses it before any work, saying why.
#pragma once

#include <cstdint>
#include <string>

// The longest side a photo may have and still be too small, when its other
// side is no longer.
constexpr int64_t kLargestTooSmallSide = 4;

bool isRetouchableSize(int64_t width, int64_t height);

// Empty for a photo the retouch is computed for; otherwise the reason, to
// follow a colon, e.g. "the photo is too small: 4 x 4 pixels; it needs more
// than 4 pixels on at least one side". `what` names what was measured (the
// filter measures the selected area, not the whole photo).
std::string photoTooSmallReason(int64_t width, int64_t height, const std::string& what = "the photo");
