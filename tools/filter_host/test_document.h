// The test host's document: one layer of grey, RGB or CMYK planes at 8, 16
// (host range 0..32768) or 32 bits per sample, with optional transparency,
// layer mask and selection, as a photo editor would hold it.
#pragma once

#include "filter/host/host_basics.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace filter_host {

// Samples of one plane, row after row, `depth` bits each.
struct Plane {
    int width = 0;
    int height = 0;
    int depth = 8;
    std::vector<unsigned char> bytes;

    Plane() = default;
    Plane(int width, int height, int depth);
    size_t sampleBytes() const { return size_t(depth / 8); }
    size_t rowBytes() const { return size_t(width) * sampleBytes(); }
    // The raw sample: 0..255, 0..32768 or the float itself.
    double sample(int x, int y) const;
    void setSample(int x, int y, double value);
};

enum class ColourMode { grey, rgb, cmyk };

struct TestDocument {
    int width = 0;
    int height = 0;
    int depth = 8;
    ColourMode mode = ColourMode::rgb;
    std::vector<Plane> colour; // 1 grey, 3 RGB, 4 CMYK
    std::optional<Plane> transparency;
    std::optional<Plane> layerMask;
    // 8 bits per sample, or at the document's depth (selectionAtDepth), as
    // editors hand it out; 0 unselected.
    std::optional<Plane> selection;
    std::vector<unsigned char> iccProfile;
    // A host that reports these bounds for the document and its channels in
    // place of the real ones (for refusal tests).
    std::optional<Rect32> reportedBounds;

    // The host's image mode for the filter record.
    int16_t imageMode() const;
    // The bounds the host reports for the document (and its channels).
    Rect32 bounds() const;
    // The bounds of the selected pixels (empty when none is selected).
    Rect32 selectionBounds() const;
};

// A document whose every sample is its own function of position, plane and
// depth (8-bit values 0..255, 16-bit 0..32768, 32-bit in 0..1, where the
// engine keeps its results), so a changed or moved sample shows.
TestDocument patternedDocument(int width, int height, int depth, ColourMode mode);

// The largest sample of a depth: 255, 32768 or 1.0.
double fullSample(int depth);

// An 8-bit selection (levels 0..255) at `depth`: the level as it is at 8
// bits, x 128 at 16, and at 32 centred in its level so trunc(v x 255) finds
// it.
Plane selectionAtDepth(const Plane& eightBit, int depth);

// Generated selections: "left-half", "checks" (8 x 8 squares), "127-128"
// (columns alternately 127 and 128). Empty when the name is unknown.
std::optional<Plane> selectionPattern(const std::string& name, int width, int height);

} // namespace filter_host
