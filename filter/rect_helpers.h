// Rectangle arithmetic of the proxy preview: the host's 16-bit rectangles
// scaled, shrunk and filled from 32-bit ones, and the fit of the filter's area
// into the proxy. Nothing in a filter run calls them.
//
// Every helper works in wider integers and refuses, leaving its outputs as
// they were, a result that 16 bits cannot hold, rather than wrapping it into
// another rectangle.
#pragma once

#include "filter/host/host_basics.h"

#include <cstdint>

// Every coordinate becomes coordinate x multiplier / divisor (integer
// division, towards zero). False for a divisor of 0 or a result beyond 16
// bits.
bool scaleRect(Rect16& rect, int32_t multiplier, int32_t divisor);

// Left and right move inwards by x, top and bottom by y (outwards for negative
// values). A rectangle shrunk past its centre comes out empty (inverted), as
// the host reads such a rectangle. False for a result beyond 16 bits.
bool shrinkRect(Rect16& rect, int32_t x, int32_t y);

// `vrect` copied into `rect`. False, `rect` unchanged, when a coordinate of
// `vrect` is beyond 16 bits: its low half would name another area.
bool copyRect(Rect16& rect, const Rect32& vrect);

// Fits the filter's area `vrect` into the proxy rectangle `rect` less 2
// pixels on each side. Along each axis the item size is min(filter size,
// proxy size - 4); on the axis whose reduction (filter size + item size) /
// item size is larger, k = trunc((filter size + item size) / item size). The
// proxy rectangle becomes the filter's area with every coordinate divided by
// k, and `scale` is filter size / new proxy size on that axis.
//
// False, with `rect` and `scale` unchanged, when there is nothing to fit: an
// empty filter area, a proxy of 4 pixels or fewer on a side (no item size),
// a proxy that comes out empty (no scale) or beyond 16 bits.
bool CalcProxyScaleFactor(const Rect32& vrect, Rect16& rect, float& scale);
