/*
 * Computes the pixel work behind the ChannelPorts suite: a Gaussian blur done as a horizontal pass
 * into doubles and a vertical pass into the target plane, and a box-averaged downscale from any
 * depth to 8-bit levels.
 */
#include "tools/filter_host/host_operations.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace filter_host {
namespace {

// Weights exp(-i²/2r²) for i from -half to half, half being ceil(3r), normalised to sum 1: radius
// 1 gives seven weights, radius 0.5 five.
std::vector<double> gaussianKernel(double radius)
{
    const int half = int(std::ceil(3.0 * radius));
    std::vector<double> kernel(size_t(2 * half + 1));
    double sum = 0.0;
    for (int i = -half; i <= half; ++i)
        sum += kernel[size_t(i + half)] = std::exp(-0.5 * (i * i) / (radius * radius));
    for (double& weight : kernel)
        weight /= sum;
    return kernel;
}

} // namespace

void gaussianBlur(const Plane& from, Plane& to, double radius)
{
    if (radius <= 0.0) {
        // Only the samples are copied; `to` keeps its own size and depth.
        to.bytes = from.bytes;
        return;
    }
    const std::vector<double> kernel = gaussianKernel(radius);
    const int half = int(kernel.size() / 2);
    const int width = from.width;
    const int height = from.height;
    // Clamps an index into 0..size-1, so reads off the edge repeat the edge sample.
    auto at = [](int v, int size) { return std::clamp(v, 0, size - 1); };

    std::vector<double> rows(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double sum = 0.0;
            for (int i = -half; i <= half; ++i)
                sum += kernel[size_t(i + half)] * from.sample(at(x + i, width), y);
            rows[size_t(y) * size_t(width) + size_t(x)] = sum;
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double sum = 0.0;
            for (int i = -half; i <= half; ++i)
                sum += kernel[size_t(i + half)] * rows[size_t(at(y + i, height)) * size_t(width) + size_t(x)];
            // Rounding happens only here, after both passes, so the horizontal pass loses no
            // precision.
            to.setSample(x, y, to.depth == 32 ? sum : std::round(sum));
        }
}

double level8(const Plane& plane, int x, int y)
{
    const double sample = plane.sample(x, y);
    switch (plane.depth) {
    case 8:
        return sample;
    case 16:
        return sample * 255.0 / 32768.0;
    default:
        return std::clamp(sample, 0.0, 1.0) * 255.0;
    }
}

void readScaled8(const Plane& plane, const Rect32& area, int width, int height, unsigned char* to, size_t rowBytes)
{
    // 64-bit sizes keep y * areaHeight from overflowing for large areas.
    const int64_t areaWidth = int64_t(area.right) - area.left;
    const int64_t areaHeight = int64_t(area.bottom) - area.top;
    for (int y = 0; y < height; ++y) {
        const int y0 = int(area.top + y * areaHeight / height);
        const int y1 = std::max(y0 + 1, int(area.top + (y + 1) * areaHeight / height));
        for (int x = 0; x < width; ++x) {
            const int x0 = int(area.left + x * areaWidth / width);
            // Each destination column covers source columns [x0, x1): an area 10 wide read into 4
            // gives 0-2, 2-5, 5-7, 7-10; one 2 wide read into 4 gives one column each, since x1 is
            // at least x0 + 1.
            const int x1 = std::max(x0 + 1, int(area.left + (x + 1) * areaWidth / width));
            double sum = 0.0;
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx)
                    sum += level8(plane, sx, sy);
            const double mean = sum / double((y1 - y0) * (x1 - x0));
            to[size_t(y) * rowBytes + size_t(x)] = uint8_t(std::clamp(std::round(mean), 0.0, 255.0));
        }
    }
}

} // namespace filter_host
