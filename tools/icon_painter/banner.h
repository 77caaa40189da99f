// The feedback dialog's banner: 758 x 185 pixels, a portrait badge and the
// product's name.
#pragma once

#include "tools/icon_painter/canvas.h"

#include <optional>
#include <vector>

namespace icon_painter {

constexpr int kBannerWidth = 758;
constexpr int kBannerHeight = 185;

// `font` holds the TrueType file the name is set in; nothing when it is not
// a font.
std::optional<Canvas> PaintBanner(const std::vector<unsigned char>& font);

} // namespace icon_painter
