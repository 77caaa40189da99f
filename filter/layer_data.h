// One channel read or written through the host's ChannelPorts suite, over the
// channel's bounds (the run sets them first), at the channel's depth, as
// contiguous rows.
#pragma once

#include "filter/Globals.h"

#include <cstddef>

// Reads `channel` into `buffer`, which holds `capacity` bytes. True when the
// pixels were read. A missing channel, port, suite or buffer, or a port that
// cannot be read, reads nothing; a failing suite call, or a channel larger
// than the buffer, reads nothing and sets -30900.
//
// `scaled` reads the channel's bounds resampled to the proxy rectangle of
// `globals`, at 8 bits per sample, rows of the proxy's width; an empty proxy
// rectangle, or one larger than the buffer, reads nothing and sets -30900.
bool ReadLayerData(Globals* globals, ReadChannelDesc* channel, void* buffer, size_t capacity, bool scaled = false);

// Writes `buffer` into `channel`; true when written. Same rules as the read.
bool WriteLayerData(Globals* globals, ReadChannelDesc* channel, const void* buffer, size_t capacity);
