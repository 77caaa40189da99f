// The bitmap a file format takes, made from the engine's RGBA float output.
//
// Caveats:
// - Channel values are truncated, not rounded: 0.5 gives 127 and 32767.
// - Anything below one step (negative values, NaN) gives 0, anything at or
//   above full scale (infinity too) gives the maximum.
#pragma once

#include "engine/FreeImageLibrary.h"

#include <cstdint>

// 8-bit channel value of a float sample, truncated.
uint8_t outputSampleTo8Bit(float value);
// 16-bit channel value of a float sample, rounded to the nearest.
uint16_t outputSampleTo16Bit(float value);

// A bitmap of `rgba` (width x height pixels of 4 floats, top row first) for
// `format` (a FREE_IMAGE_FORMAT): PNG 32-bit with alpha from the output when
// `alpha`, else 255; TIFF FIT_RGBA16 with `alpha`, else FIT_RGB16; any other
// format 24-bit. FreeImage keeps the bottom row first, so the rows are turned
// over. Null when the bitmap cannot be allocated.
FreeImageBitmap makeOutputBitmap(const float* rgba, int width, int height, int format, bool alpha);
