// The host filter interface: the document description. Channels come
// in lists of ReadChannelDesc; the filter sets a channel's bounds to the area
// it wants before each read or write through its ports.
#pragma once

#include "filter/host/host_basics.h"
#include "filter/host/host_suites.h"

#include <cstdint>

struct ReadChannelDesc {
    ReadChannelDesc* next;
    ChannelPort readPort;
    Rect32 bounds;
    int32_t depth; // bits per sample: 8, 16 or 32
    ChannelPort writePort;
};

// One entry per layer of the document; the filter only counts them.
struct LayerDescription {
    LayerDescription* next;
};

struct DocumentDescription {
    int32_t depth; // bits per sample
    Rect32 bounds;
    // The target layer's colour channels, in order (null when the target is
    // not a composite, or the host describes none).
    ReadChannelDesc* targetCompositeChannels;
    ReadChannelDesc* targetTransparency;
    ReadChannelDesc* targetLayerMask;
    ReadChannelDesc* alphaChannels;
    // The selection; null when nothing is selected.
    ReadChannelDesc* selection;
    LayerDescription* layers;
    const void* iccProfileData; // null for none
    uint32_t iccProfileSize;
};
