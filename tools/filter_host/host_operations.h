// What the test host computes for the ChannelPorts suite beyond plain reads
// and writes: the Gaussian blur it offers as an operation, and scaled reads.
#pragma once

#include "filter/host/host_basics.h"
#include "tools/filter_host/test_document.h"

#include <cstddef>

namespace filter_host {

// `from` blurred into `to` (same size and depth): separable, with `radius` as
// the standard deviation, the kernel cut at three of them, samples beyond the
// plane's edges repeating the edge. Integer samples are rounded. A radius of
// 0 or less copies.
void gaussianBlur(const Plane& from, Plane& to, double radius);

// A sample as an 8-bit level: 8-bit samples as they are, 16-bit ones
// (0..32768) and 32-bit ones (0..1) scaled to 0..255; not rounded.
double level8(const Plane& plane, int x, int y);

// `area` of `plane` resampled to `width` x `height` 8-bit samples into `to`,
// rows `rowBytes` apart: each destination sample is the rounded mean level of
// the source samples it covers (at least the one under its top left).
void readScaled8(const Plane& plane, const Rect32& area, int width, int height, unsigned char* to,
                 size_t rowBytes);

} // namespace filter_host
