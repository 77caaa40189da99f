// The display image: the photo reduced by box averaging so that its longer
// side is at most 3000 pixels, which keeps the editor's textures and its
// per-frame blending small.
#pragma once

#include <vector>

constexpr int kMaxDisplaySide = 3000;

struct DisplaySize {
    int width = 0;
    int height = 0;
    // Display size divided by photo size (1.0 when the photo is not reduced).
    float scale = 1.0f;
};

// Both sides scale by 3000 / longer side, in single precision and truncated,
// so 4190 pixels become 2999. A side that would shrink to nothing keeps one
// pixel: a texture and a box of zero pixels make no sense.
DisplaySize displaySizeFor(int width, int height);

// Source indices [begin, end) that one display cell averages.
struct BoxRange {
    int begin = 0;
    int end = 0;
};

// The cells of one axis: cell i ends at min(S, (S - 1)(i + 1) / (N - 1)) (1
// when that is 0) and starts where cell i - 1 ended, so the last cell also
// takes the last source index. A single cell covers the whole axis, and a cell
// that would be empty (upscaling) takes the one source index where it starts.
std::vector<BoxRange> boxRanges(int sourceLength, int displayLength);

// Fills `out` (outWidth x outHeight pixels of outChannels floats, 3 or 4) from
// `rgb` (width x height pixels of 3 floats): a copy when the sizes agree,
// otherwise the mean of each cell's block. A fourth channel is set to 1.
// One pass over the source, row after row.
void boxAverageRGB(const float* rgb, int width, int height, float* out, int outWidth, int outHeight, int outChannels);
