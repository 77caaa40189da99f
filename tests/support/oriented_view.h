// How a viewer that applies the EXIF orientation tag shows a stored bitmap,
// reduced to the colours of four sample points: enough to tell all eight
// orientations of a four-colour test photo apart.
#pragma once

#include <FreeImage.h>

#include <string>

namespace testing_support {

struct Point {
    int x;
    int y;
};

// The stored pixel (of a stored width x height image) that a viewer shows at
// (x, y) for an EXIF orientation, from the definitions of the tag.
Point storedPoint(int orientation, int x, int y, int storedWidth, int storedHeight);
// Orientations 5 to 8 show the stored image with its sides swapped.
bool sidesSwapped(int orientation);
// 'R', 'G', 'B', 'W' for a clear primary or white, '?' otherwise.
char colourName(const RGBQUAD& colour);
// "TL TR/BL BR WxH": the colours at a quarter and three quarters of the shown
// width and height, and the shown size.
std::string shownLayout(FIBITMAP* stored, int orientation);

} // namespace testing_support
