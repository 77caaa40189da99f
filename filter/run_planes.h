// Moving the planes of one filter run between the host and the engine's
// float images, through the ChannelPorts suite or the advance-state protocol
// as the run's layout says.
#pragma once

#include "filter/Globals.h"
#include "filter/host_buffer.h"
#include "filter/run_layout.h"

#include <cstdint>

// Reads up to three planes into `rgb` (interleaved float RGB of the area) and
// returns how many were read. Through the ports: nothing when the result code
// is already set; a channel that cannot be read, or is not at the run's
// depth, sets -23 and ends the reading. Through advance state: a failed call,
// null data or rows shorter than the area set -1 and end it. `bitDepth`
// receives the depth of each plane read.
int readPlanes(Globals* globals, const RunLayout& layout, ReadChannelDesc* targets, HostBuffer& pixels, float* rgb,
               int32_t& bitDepth);

// Where the result's alpha goes with the layer option on (ChannelPorts path).
struct AlphaTarget {
    bool wanted = false;
    ReadChannelDesc* channel = nullptr;
};

// Writes the RGBA result (already composited onto white) back where the
// selection allows: the three colour planes, then the alpha when wanted.
// Through the ports a failed write sets -30900 and the other channels are
// still written; with a selection, a channel whose current values cannot be
// read first is not written (-30900), since its unselected pixels would be
// lost. Through advance state a failed call, null data or short rows set -1
// and end the writing. `selection` holds the selection at
// layout.selectionDepth (null for none).
void writePlanes(Globals* globals, const RunLayout& layout, const float* rgba, HostBuffer& pixels,
                 const void* selection, const AlphaTarget& alpha);
