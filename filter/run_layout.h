// What one filter run works on: the area R, the depth D, the planes of the
// image mode and which of the host's two pixel paths carries them. Worked out,
// and refused when unusable, before the engine is created.
#pragma once

#include "filter/Globals.h"

#include <cstdint>

struct RunLayout {
    // The selection's bounds, else the first target channel's, else the
    // document's.
    Rect32 area = {0, 0, 0, 0};
    int64_t width = 0;
    int64_t height = 0;
    uint64_t pixelCount = 0;
    // Bits per sample: the first target channel's, else the document's.
    int depth = 0;
    // The selection channel's depth, or 8 without a selection.
    int selectionDepth = 8;
    // Planes of the image mode: 1 for grey, 3 for RGB.
    int planes = 0;
    // The ChannelPorts suite reads the target channels / writes the target
    // composite channels; otherwise the advance-state protocol carries them.
    bool readsThroughPorts = false;
    bool writesThroughPorts = false;
};

// Fills `layout` and returns 0, or the result code that refuses the run:
// resultHostInsufficient without a document description;
// resultProcessingFailed for a grey document (the retouch needs the three
// colour planes); resultBadArea for an empty or inverted area, one the
// engine cannot address, or, on the advance-state path, one beyond its
// 16-bit rectangles. Throws
// std::runtime_error("Unsupported image mode.") for an image mode other than
// grey or RGB, or a depth other than 8, 16 or 32 bits.
int16_t planRun(const Globals* globals, const ReadChannelDesc* targets, const ReadChannelDesc* selection,
                RunLayout& layout);

// The area as the advance-state protocol's 16-bit rectangle; planRun has
// made sure it fits when that protocol is used.
Rect16 advanceStateArea(const RunLayout& layout);
