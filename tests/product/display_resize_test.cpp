// The display image from the blended photo: a copy at equal sizes, else box
// means whose boxes stay inside the photo.
#include "product/display_resize.h"
#include "product/worker_threads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using Spans = std::vector<std::pair<int, int>>;

struct ResizeCase {
    const char* name;
    int w, h, dw, dh;
    Spans columns; // source columns [first, second) of each display column
    Spans rows;
};

// Boxes worked out by hand from end(i) = (n - 1)(i + 1) / (d - 1), at least
// 1, at most n, and begin(i) = end(i - 1).
const ResizeCase kCases[] = {
    {"downscale", 10, 7, 4, 3, {{0, 3}, {3, 6}, {6, 9}, {9, 10}}, {{0, 3}, {3, 6}, {6, 7}}},
    {"odd sizes", 13, 11, 5, 4, {{0, 3}, {3, 6}, {6, 9}, {9, 12}, {12, 13}}, {{0, 3}, {3, 6}, {6, 10}, {10, 11}}},
    {"one display column", 9, 5, 1, 3, {{0, 9}}, {{0, 2}, {2, 4}, {4, 5}}},
    {"one display row", 9, 5, 4, 1, {{0, 2}, {2, 5}, {5, 8}, {8, 9}}, {{0, 5}}},
    {"one display pixel", 6, 4, 1, 1, {{0, 6}}, {{0, 4}}},
};

// A photo whose channels tell the pixel apart: red x + 100 y, green 2x, blue y.
std::vector<float> numberedImage(int w, int h)
{
    std::vector<float> image(size_t(3) * w * h); // exactly the image: ASan sees any read past it
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float* p = &image[3 * (size_t(y) * w + x)];
            p[0] = float(x + 100 * y);
            p[1] = float(2 * x);
            p[2] = float(y);
        }
    }
    return image;
}

TEST(ResizeImageForDisplay34, EqualSizesCopyWithOpaqueAlpha)
{
    const int w = 5, h = 4;
    const std::vector<float> image = numberedImage(w, h);
    std::vector<float> display(size_t(4) * w * h, -1.0f);
    ResizeImageForDisplay34(image.data(), w, h, display.data(), w, h);
    for (int i = 0; i < w * h; ++i) {
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(display[4 * i + k], image[3 * i + k]) << "pixel " << i;
        EXPECT_EQ(display[4 * i + 3], 1.0f);
    }
}

TEST(ResizeImageForDisplay34, BoxMeansInsideThePhoto)
{
    for (const ResizeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(int(c.columns.size()), c.dw);
        ASSERT_EQ(int(c.rows.size()), c.dh);
        const std::vector<float> image = numberedImage(c.w, c.h);
        std::vector<float> display(size_t(4) * c.dw * c.dh, -1.0f);
        ResizeImageForDisplay34(image.data(), c.w, c.h, display.data(), c.dw, c.dh);

        for (int y = 0; y < c.dh; ++y) {
            for (int x = 0; x < c.dw; ++x) {
                float sum[3] = {0, 0, 0};
                for (int yi = c.rows[y].first; yi < c.rows[y].second; ++yi)
                    for (int xi = c.columns[x].first; xi < c.columns[x].second; ++xi)
                        for (int k = 0; k < 3; ++k)
                            sum[k] += image[3 * (size_t(yi) * c.w + xi) + k];
                const float count = float((c.columns[x].second - c.columns[x].first) *
                                          (c.rows[y].second - c.rows[y].first));
                const float* out = &display[4 * (size_t(y) * c.dw + x)];
                for (int k = 0; k < 3; ++k)
                    EXPECT_FLOAT_EQ(out[k], sum[k] / count) << "display (" << x << ", " << y << ") channel " << k;
                EXPECT_EQ(out[3], 1.0f);
            }
        }
    }
}

// A display larger than the photo (no caller makes one, but the function
// takes any sizes): every box holds at least one photo pixel, so no value
// is a division by zero and nothing is read past the photo.
TEST(ResizeImageForDisplay34, LargerDisplayStaysFiniteAndInside)
{
    const std::vector<float> image = numberedImage(3, 2);
    std::vector<float> display(size_t(4) * 7 * 5, -1.0f);
    ResizeImageForDisplay34(image.data(), 3, 2, display.data(), 7, 5);
    for (size_t i = 0; i < display.size(); ++i) {
        ASSERT_TRUE(std::isfinite(display[i])) << i;
        ASSERT_GE(display[i], 0.0f) << i;
    }
}

TEST(ResizeImageForDisplay34, EmptyImagesWriteNothing)
{
    const std::vector<float> image = numberedImage(4, 4);
    std::vector<float> display(16, -1.0f);
    ResizeImageForDisplay34(image.data(), 4, 4, display.data(), 4, 0);
    ResizeImageForDisplay34(image.data(), 4, 4, display.data(), 0, 4);
    ResizeImageForDisplay34(image.data(), 0, 4, display.data(), 2, 2);
    for (float v : display)
        EXPECT_EQ(v, -1.0f);
}

// The worker version equals the one-thread version, also when threads are
// refused (their stripes are then done by the caller).
TEST(ResizeImageForDisplay34, OnWorkersEqualsOneThread)
{
    const int w = 37, h = 29, dw = 11, dh = 11;
    const std::vector<float> image = numberedImage(w, h);
    std::vector<float> expected(size_t(4) * dw * dh);
    ResizeImageForDisplay34(image.data(), w, h, expected.data(), dw, dh);
    for (int allowed : {-1, 0, 4}) {
        FailWorkerStartsAfterForTesting(allowed);
        std::vector<float> display(expected.size(), -1.0f);
        ResizeImageForDisplay34OnWorkers(image.data(), w, h, display.data(), dw, dh);
        FailWorkerStartsAfterForTesting(-1);
        EXPECT_EQ(display, expected) << allowed << " starts allowed";
    }
}

} // namespace
