// The host's Gaussian blur applied to a plane in the filter's memory: the
// area goes into a port of host memory, the host blurs it into a second one,
// and the blurred area comes back. Nothing in a filter run calls these.
#pragma once

#include "filter/Globals.h"

constexpr double defaultGaussianBlurRadius = 5.0;

// Blurs `area` of the plane `data`, which holds `planeBounds` (its first
// sample is planeBounds' top left, rows data.rowBits apart, 8, 16 or 32 bits
// per sample, whole bytes). True when the area was blurred.
//
// False, with the plane untouched, when the area is empty or outside the
// plane, the plane's description is not one of the above, or the host has no
// ChannelPorts suite or does not offer the blur. A suite call that fails sets
// -30900; the plane is then untouched, or, when only the copy back failed,
// partly written by the host.
bool GaussianBlurEffect(Globals* globals, const Rect32& planeBounds, const Rect32& area,
                        const PixelMemoryDesc& data, double radius = defaultGaussianBlurRadius);

// The same for a plane that holds exactly `area`.
bool GaussianBlurEffect(Globals* globals, const Rect32& area, const PixelMemoryDesc& data,
                        double radius = defaultGaussianBlurRadius);
