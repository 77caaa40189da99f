// The proxy preview's rectangle arithmetic: each helper against a table of
// rectangles, including those whose results 16 bits cannot hold and the
// divisions by zero a naive fit would make.
#include "filter/rect_helpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

static bool operator==(const Rect16& a, const Rect16& b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

static std::ostream& operator<<(std::ostream& out, const Rect16& r)
{
    return out << "{" << r.top << ", " << r.left << ", " << r.bottom << ", " << r.right << "}";
}

namespace {

TEST(RectHelpers, ScaleRect)
{
    struct Case {
        Rect16 rect;
        int32_t multiplier;
        int32_t divisor;
        bool scaled;
        Rect16 expected; // the rectangle unchanged when refused
    };
    const Case cases[] = {
        {{10, 20, 30, 40}, 1, 2, true, {5, 10, 15, 20}},
        {{10, 20, 30, 40}, 3, 1, true, {30, 60, 90, 120}},
        {{11, 21, 31, 41}, 1, 2, true, {5, 10, 15, 20}},        // integer division
        {{-11, -21, 31, 41}, 1, 2, true, {-5, -10, 15, 20}},    // towards zero
        {{10, 20, 30, 40}, 2, 3, true, {6, 13, 20, 26}},        // multiplied before divided
        {{10, 20, 30, 40}, -1, 1, true, {-10, -20, -30, -40}},
        {{0, 0, 20000, 30000}, 3, 2, false, {0, 0, 20000, 30000}}, // 45000 is beyond 16 bits
        {{0, 0, 20000, 30000}, 65536, 65536, true, {0, 0, 20000, 30000}},
        {{INT16_MIN, 0, 0, 0}, -1, 1, false, {INT16_MIN, 0, 0, 0}},
        {{10, 20, 30, 40}, 1, 0, false, {10, 20, 30, 40}}, // division by zero
        {{0, 0, 0, 0}, 0, 0, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Rect16 rect = c.rect;
        EXPECT_EQ(scaleRect(rect, c.multiplier, c.divisor), c.scaled)
            << c.rect << " x " << c.multiplier << " / " << c.divisor;
        EXPECT_EQ(rect, c.expected) << c.rect << " x " << c.multiplier << " / " << c.divisor;
    }
}

TEST(RectHelpers, ShrinkRect)
{
    struct Case {
        Rect16 rect;
        int32_t x;
        int32_t y;
        bool shrunk;
        Rect16 expected;
    };
    const Case cases[] = {
        {{10, 20, 30, 40}, 2, 2, true, {12, 22, 28, 38}},
        {{10, 20, 30, 40}, 3, 1, true, {11, 23, 29, 37}}, // x moves left and right, y top and bottom
        {{10, 20, 30, 40}, -5, 0, true, {10, 15, 30, 45}},
        {{10, 20, 30, 40}, 15, 0, true, {10, 35, 30, 25}}, // past the centre: empty
        {{0, 0, 100, 100}, 0, 0, true, {0, 0, 100, 100}},
        {{0, INT16_MAX - 1, 10, INT16_MAX}, -2, 0, false, {0, INT16_MAX - 1, 10, INT16_MAX}},
        {{INT16_MIN, 0, 0, 10}, 0, -1, false, {INT16_MIN, 0, 0, 10}},
        {{0, 0, 10, 10}, 70000, 0, false, {0, 0, 10, 10}},
    };
    for (const Case& c : cases) {
        Rect16 rect = c.rect;
        EXPECT_EQ(shrinkRect(rect, c.x, c.y), c.shrunk) << c.rect << " by " << c.x << ", " << c.y;
        EXPECT_EQ(rect, c.expected) << c.rect << " by " << c.x << ", " << c.y;
    }
}

TEST(RectHelpers, CopyRect)
{
    struct Case {
        Rect32 vrect;
        bool copied;
        Rect16 expected; // from {1, 2, 3, 4} when refused
    };
    const Case cases[] = {
        {{0, 0, 3000, 4000}, true, {0, 0, 3000, 4000}},
        {{-5, -6, 7, 8}, true, {-5, -6, 7, 8}},
        {{INT16_MIN, INT16_MIN, INT16_MAX, INT16_MAX}, true, {INT16_MIN, INT16_MIN, INT16_MAX, INT16_MAX}},
        {{0, 0, 4000, 65536 + 100}, false, {1, 2, 3, 4}}, // its low half would be 100 wide
        {{0, 0, 40000, 100}, false, {1, 2, 3, 4}},
        {{INT16_MIN - 1, 0, 10, 10}, false, {1, 2, 3, 4}},
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, false, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        Rect16 rect = {1, 2, 3, 4};
        EXPECT_EQ(copyRect(rect, c.vrect), c.copied) << c.vrect.bottom << " x " << c.vrect.right;
        EXPECT_EQ(rect, c.expected) << c.vrect.bottom << " x " << c.vrect.right;
    }
}

TEST(RectHelpers, CalcProxyScaleFactor)
{
    struct Case {
        const char* name;
        Rect32 filter;
        Rect16 proxy;
        bool fitted;
        Rect16 expected; // the proxy unchanged when refused
        float scale;     // 0.5 when refused (the value handed in)
    };
    const Case cases[] = {
        // 1000 x 800 into 204 x 104: items 200 and 100, reductions 6 and 9;
        // by height k = 9.
        {"landscape", {0, 0, 800, 1000}, {0, 0, 104, 204}, true, {0, 0, 88, 111}, 800.0f / 88.0f},
        // 300 x 600 into 104 x 104: items 100, reductions 7 (height) and 4.
        {"portrait", {0, 0, 600, 300}, {0, 0, 104, 104}, true, {0, 0, 85, 42}, 600.0f / 85.0f},
        // Equal reductions: the width's axis.
        {"square", {0, 0, 400, 400}, {10, 10, 114, 114}, true, {0, 0, 80, 80}, 5.0f},
        // Coordinates, not only sizes, are divided.
        {"offset", {100, 200, 500, 600}, {0, 0, 104, 104}, true, {20, 40, 100, 120}, 5.0f},
        // A filter area smaller than the proxy: item = filter size, k = 2.
        {"small", {0, 0, 50, 60}, {0, 0, 204, 204}, true, {0, 0, 25, 30}, 2.0f},
        // An area beyond 16 bits that fits once divided: k = 101 by width.
        {"wide", {0, 0, 1000, 100000}, {0, 0, 104, 1004}, true, {0, 0, 9, 990}, 100000.0f / 990.0f},
        // Refused: no item size (division by zero) or a negative one.
        {"proxy 4 wide", {0, 0, 100, 100}, {0, 0, 104, 4}, false, {0, 0, 104, 4}, 0.5f},
        {"proxy 3 high", {0, 0, 100, 100}, {0, 0, 3, 104}, false, {0, 0, 3, 104}, 0.5f},
        {"empty proxy", {0, 0, 100, 100}, {0, 0, 0, 0}, false, {0, 0, 0, 0}, 0.5f},
        {"empty filter", {0, 0, 0, 100}, {0, 0, 104, 104}, false, {0, 0, 104, 104}, 0.5f},
        {"inverted filter", {100, 100, 0, 0}, {0, 0, 104, 104}, false, {0, 0, 104, 104}, 0.5f},
        // Refused: a one-pixel area halves to nothing (no scale).
        {"one pixel", {0, 0, 1, 1}, {0, 0, 104, 104}, false, {0, 0, 104, 104}, 0.5f},
        // Refused: far coordinates stay beyond 16 bits once divided.
        {"far", {0, 3000000, 100, 3000100}, {0, 0, 104, 104}, false, {0, 0, 104, 104}, 0.5f},
    };
    for (const Case& c : cases) {
        Rect16 proxy = c.proxy;
        float scale = 0.5f;
        EXPECT_EQ(CalcProxyScaleFactor(c.filter, proxy, scale), c.fitted) << c.name;
        EXPECT_EQ(proxy, c.expected) << c.name;
        EXPECT_FLOAT_EQ(scale, c.scale) << c.name;
    }
}

} // namespace
