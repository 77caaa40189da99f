// Box bounds of the display downscale: display index i (a row or a column)
// averages source indices [begin, end). Shared by the display resize and the
// mask overlay, so both cover the photo the same way.
//
// end(i) = (source - 1)(i + 1) / (display - 1), at least 1, and begin(i) =
// end(i - 1) (0 for the first). Bounds stay inside the source and a box is
// never empty, which keeps the last display row and column (and any display
// larger than the source) off memory past the image. A display side of one
// pixel averages the whole source side.
#pragma once

#include <algorithm>
#include <cstdint>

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
