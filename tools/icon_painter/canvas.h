// An RGBA drawing surface for the icon painter: shapes are laid on it one
// over the other with anti-aliased edges, then it is written as a PNG.
#pragma once

#include "tools/icon_painter/shapes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace icon_painter {

struct Colour {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};

// A colour that varies over the drawing (gradients).
using ColourField = std::function<Colour(Point)>;

class Canvas {
public:
    // `scale` pixels per drawing unit: an icon drawn on a 24-unit grid fills a
    // 48-pixel canvas at scale 2.
    Canvas(int width, int height, float scale);

    int width() const { return width_; }
    int height() const { return height_; }
    float scale() const { return scale_; }

    // Lays `shape` over what is there, each pixel covered by the share of its
    // 4 x 4 sample points that fall inside.
    void fill(const Shape& shape, Colour colour);
    void fill(const Shape& shape, const ColourField& colour);
    // Lays a coverage mask (one byte per pixel, `maskWidth` wide) with its top
    // left corner at pixel (left, top).
    void blendMask(const std::vector<uint8_t>& mask, int maskWidth, int left, int top, Colour colour);

    // 8-bit RGBA, rows top to bottom, straight (not premultiplied) alpha.
    std::vector<uint8_t> rgba8() const;
    // False when the file cannot be written.
    bool writePng(const std::string& path) const;

private:
    void blend(int x, int y, Colour colour, float coverage);
    float coverage(const Shape& shape, int x, int y) const;

    int width_;
    int height_;
    float scale_;
    // Premultiplied RGBA floats.
    std::vector<float> pixels_;
};

} // namespace icon_painter
