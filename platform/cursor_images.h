// Images of the editor's own cursors, as RGBA pixels (not premultiplied,
// rows top to bottom) with the hot spot counted from the top-left corner.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

struct CursorImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    int hotX = 0;
    int hotY = 0;
};

// The ring of the brush and eraser cursors for a brush `size` (diameter in
// window units) on a display of `scale` pixels per unit. With d = size * 0.9
// the image is d + 5 units square and holds a white ring of diameter d,
// line width 1, centred at (1 + d/2, d/2 + 4) units, which is also the hot
// spot: size 100 at scale 1 gives a 95 x 95 image with the hot spot at
// (46, 49). Nothing for a size that gives no image (not finite, an image
// side below 1 pixel, or one above maxRingCursorSide).
std::optional<CursorImage> makeRingCursorImage(double size, double scale);
constexpr int maxRingCursorSide = 2048;
// The largest whole size whose ring fits maxRingCursorSide at `scale`.
double largestRingCursorSize(double scale);

// A PNG decoded to RGBA with the hot spot at the centre (the halves taken
// in integers); nothing when the bytes do not decode.
std::optional<CursorImage> decodeCentredCursorImage(const std::vector<unsigned char>& png);

// The pan cursors' longer side at content scale 1, in pixels: the size of an
// ordinary cursor. Their images are drawn at a high density (144 pixels) and
// would otherwise come up several times too large.
constexpr int panCursorSide = 32;

// `image` resampled by area averaging (on premultiplied colour, so clear
// pixels lend no colour to the edges) so that its longer side is
// round(panCursorSide * scale) pixels, the aspect kept, with the hot spot at
// the new centre (the halves taken in integers). Nothing for an empty image
// or a scale that is not finite and above 0; the side is kept within 1 and
// maxRingCursorSide.
std::optional<CursorImage> makePanCursorImage(const CursorImage& image, double scale);
