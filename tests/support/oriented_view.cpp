/*
 * Works out what a viewer that applies the EXIF orientation would show. storedPoint maps a point
 * in the shown image back to a stored pixel. shownLayout samples four shown points through it,
 * names each sampled colour and appends the shown size.
 */
#include "tests/support/oriented_view.h"

namespace testing_support {

Point storedPoint(int orientation, int x, int y, int storedWidth, int storedHeight)
{
    // For example, with orientation 6, a stored 4 x 2 image is shown as 2 x 4, and shown (0, 0)
    // reads stored (0, 2 - 1 - 0) = (0, 1). The default case, which covers 1 and any unknown
    // value, leaves the point as it is.
    switch (orientation) {
    case 2: return {storedWidth - 1 - x, y};
    case 3: return {storedWidth - 1 - x, storedHeight - 1 - y};
    case 4: return {x, storedHeight - 1 - y};
    case 5: return {y, x};
    case 6: return {y, storedHeight - 1 - x};
    case 7: return {storedWidth - 1 - y, storedHeight - 1 - x};
    case 8: return {storedWidth - 1 - y, x};
    default: return {x, y};
    }
}

bool sidesSwapped(int orientation)
{
    return orientation >= 5;
}

char colourName(const RGBQUAD& c)
{
    // A channel counts as lit only when it is strictly above 128, so 128 itself counts as dark.
    const bool r = c.rgbRed > 128, g = c.rgbGreen > 128, b = c.rgbBlue > 128;
    if (r && g && b)
        return 'W';
    if (r && !g && !b)
        return 'R';
    if (!r && g && !b)
        return 'G';
    if (!r && !g && b)
        return 'B';
    return '?';
}

std::string shownLayout(FIBITMAP* stored, int orientation)
{
    const int width = int(FreeImage_GetWidth(stored));
    const int height = int(FreeImage_GetHeight(stored));
    const int shownWidth = sidesSwapped(orientation) ? height : width;
    const int shownHeight = sidesSwapped(orientation) ? width : height;
    std::string layout;
    for (const Point q : {Point{1, 1}, Point{3, 1}, Point{1, 3}, Point{3, 3}}) {
        // The quarter points use integer division: a shown width of 6 samples x = 1 and x = 4.
        const Point s = storedPoint(orientation, shownWidth * q.x / 4, shownHeight * q.y / 4, width, height);
        // FreeImage counts rows from the bottom.
        RGBQUAD colour{};
        FreeImage_GetPixelColor(stored, unsigned(s.x), unsigned(height - 1 - s.y), &colour);
        layout += colourName(colour);
        // The '/' goes after the first two letters (the top row), giving text such as "RG/BW 4x2".
        if (layout.size() == 2)
            layout += '/';
    }
    return layout + " " + std::to_string(shownWidth) + "x" + std::to_string(shownHeight);
}

} // namespace testing_support
