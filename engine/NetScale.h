// The network scale: how much the tiled prediction shrinks the photo, so that
// faces reach the retouch network at the size it was trained for.
//
// The face-size network's estimate picks a portrait class; the class, the
// photo's size, the product's base and the user's percent setting give the
// integer factor k (1 to 25).
#pragma once

#include <cstdint>

// Close-up (1) when the estimate is above 0.25, half-length (2) above 0.14,
// full-length (3) above 0.001, else close-up. The first test is made in
// single precision and the others in double, so 0.14f (just above 0.14 as a
// double) is half-length and 0.001f is full-length. NaN is close-up.
int portraitClassOf(float faceSize);

// Index of the selector's face-size icon: 0..2 for the classes above 0.001,
// 3 ("noface") for an estimate at or below it, the initial -1 included.
int faceSizeIconIndexOf(float faceSize);

// k = trunc(mean side / (1000 x class x base / scalePercent)), at most 25;
// below 2 it is 1. A class outside 1..3 gives 1. Sizes are summed in 64 bits
// and the quotient is limited before it becomes an integer, so no photo size,
// base or NaN can overflow the conversion.
int netDownscaleFactor(int portraitClass, int base, float scalePercent, int64_t width, int64_t height);

// The user's "scaleFactor" percent limited to 5..400.
float clampScalePercent(int percent);
