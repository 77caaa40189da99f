// Box bounds of the display downscale: display index i (a row or a column)
// averages source indices [begin, end). Shared by the display resize and the
// mask overlay, so both cover the photo the same way.
//
// end(i) = (source - 1)(i + 1) / (display - 1), at least 1, and begin(i) =
// end(i - 1) (0 for the first). Bounds stay inside the source and a box is
// never empty, which keeps the last display row and column (and any display
// larger than the source) off memory past the image. A display side of one
// pixel averages the whole source side.
//
// Also shared: the mean colour of a box, summed row by row in source order,
// so both compute the same floats.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

struct DisplayBox {
    std::int64_t begin;
    std::int64_t end;
};

inline std::int64_t DisplayBoxEnd(std::int64_t index, int source, int display)
{
    const std::int64_t end = (std::int64_t(source) - 1) * (index + 1) / (std::int64_t(display) - 1);
    return std::clamp<std::int64_t>(end, 1, source);
}

// Requires source >= 1 and display >= 1.
inline DisplayBox DisplayBoxOf(std::int64_t index, int source, int display)
{
    if (display <= 1)
        return {0, source};
    const std::int64_t begin =
        index == 0 ? 0 : std::min<std::int64_t>(DisplayBoxEnd(index - 1, source, display), source - 1);
    const std::int64_t end = std::max(DisplayBoxEnd(index, source, display), begin + 1);
    return {begin, end};
}

// The column boxes of a display `display` pixels wide over a source `source`
// pixels wide.
inline std::vector<DisplayBox> DisplayColumnBoxes(int source, int display)
{
    std::vector<DisplayBox> columns(display);
    for (int x = 0; x < display; ++x)
        columns[x] = DisplayBoxOf(x, source, display);
    return columns;
}

struct DisplayMean {
    float red;
    float green;
    float blue;
};

// The mean of the interleaved RGB pixels of `image` (`width` pixels a row)
// over the box `rows` x `columns`.
inline DisplayMean DisplayBoxMean(const float* image, int width, const DisplayBox& rows, const DisplayBox& columns)
{
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    for (std::int64_t yi = rows.begin; yi < rows.end; ++yi) {
        const float* in = image + 3 * (yi * width + columns.begin);
        for (std::int64_t xi = columns.begin; xi < columns.end; ++xi, in += 3) {
            red += in[0];
            green += in[1];
            blue += in[2];
        }
    }
    const float count = float((columns.end - columns.begin) * (rows.end - rows.begin));
    return {red / count, green / count, blue / count};
}
