/*
 * Does the host's rectangle arithmetic in 64-bit integers. It stores a result only through
 * assign16, which refuses the whole rectangle when any coordinate falls outside int16_t, so a
 * failed call leaves its output untouched. CalcProxyScaleFactor picks the axis that needs the
 * larger reduction and divides every coordinate of the filter area by that axis's whole-number
 * factor.
 */
#include "filter/rect_helpers.h"

#include <algorithm>

namespace {

bool fits16(int64_t value)
{
    return value >= INT16_MIN && value <= INT16_MAX;
}

// The rectangle from wide coordinates, when all four fit in 16 bits.
bool assign16(Rect16& rect, int64_t top, int64_t left, int64_t bottom, int64_t right)
{
    if (!fits16(top) || !fits16(left) || !fits16(bottom) || !fits16(right))
        return false;
    rect = {int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
    return true;
}

} // namespace

bool scaleRect(Rect16& rect, int32_t multiplier, int32_t divisor)
{
    if (divisor == 0)
        return false;
    // The 64-bit product cannot overflow: 32767 x INT32_MAX fits. The division truncates towards
    // zero, so -5 x 1 / 2 gives -2.
    auto scaled = [&](int16_t v) { return int64_t(v) * multiplier / divisor; };
    return assign16(rect, scaled(rect.top), scaled(rect.left), scaled(rect.bottom), scaled(rect.right));
}

bool shrinkRect(Rect16& rect, int32_t x, int32_t y)
{
    return assign16(rect, int64_t(rect.top) + y, int64_t(rect.left) + x, int64_t(rect.bottom) - y,
                    int64_t(rect.right) - x);
}

bool copyRect(Rect16& rect, const Rect32& vrect)
{
    return assign16(rect, vrect.top, vrect.left, vrect.bottom, vrect.right);
}

bool CalcProxyScaleFactor(const Rect32& vrect, Rect16& rect, float& scale)
{
    const int64_t filterHeight = int64_t(vrect.bottom) - vrect.top;
    const int64_t filterWidth = int64_t(vrect.right) - vrect.left;
    const int64_t itemHeight = std::min<int64_t>(filterHeight, int64_t(rect.bottom) - rect.top - 4);
    const int64_t itemWidth = std::min<int64_t>(filterWidth, int64_t(rect.right) - rect.left - 4);
    if (filterHeight <= 0 || filterWidth <= 0 || itemHeight <= 0 || itemWidth <= 0)
        return false;

    // Example: a filter area 1000 high and 400 wide in a proxy 104 high and 204 wide gives items
    // of 100 and 200. The reductions are 1100 / 100 = 11 and 600 / 200 = 3, so the height axis is
    // chosen and k = 11.
    const double heightReduction = double(filterHeight + itemHeight) / double(itemHeight);
    const double widthReduction = double(filterWidth + itemWidth) / double(itemWidth);
    const bool byHeight = heightReduction > widthReduction;
    const int64_t filterSize = byHeight ? filterHeight : filterWidth;
    const int64_t itemSize = byHeight ? itemHeight : itemWidth;
    // Each item size is at most its filter size and above 0, so k is at least 2 and the divisions
    // below are defined.
    const int64_t k = (filterSize + itemSize) / itemSize;

    Rect16 proxy;
    if (!assign16(proxy, vrect.top / k, vrect.left / k, vrect.bottom / k, vrect.right / k))
        return false;
    const int32_t proxySize = byHeight ? proxy.bottom - proxy.top : proxy.right - proxy.left;
    if (proxySize <= 0)
        return false;
    rect = proxy;
    // The scale uses the truncated proxy size, not k. In the example, bottom 1000 / 11 = 90, so
    // scale = 1000 / 90 ≈ 11.11.
    scale = float(filterSize) / float(proxySize);
    return true;
}
