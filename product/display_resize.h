// The display image from the blended photo: RGB floats to RGBA floats
// (alpha 1), copied when the sizes are equal, else box-averaged
// (display_box.h).
#pragma once

#include <cstdint>

// source: w x h RGB floats; destination: dw x dh RGBA floats. Does nothing
// when either image is empty.
void ResizeImageForDisplay34(const float* source, int w, int h, float* destination, int dw, int dh);

// Display rows [rowBegin, rowEnd) of the same resize; the rows of one call
// come out exactly as ResizeImageForDisplay34 makes them.
void ResizeImageForDisplay34Rows(const float* source, int w, int h, float* destination, int dw, int dh,
                                 std::int64_t rowBegin, std::int64_t rowEnd);

// The same resize on ten workers over display row stripes. A stripe whose
// thread cannot be started is done on the calling thread, so the result is
// always complete.
void ResizeImageForDisplay34OnWorkers(const float* source, int w, int h, float* destination, int dw, int dh);
