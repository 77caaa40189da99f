// Photo samples that are not finite numbers (NaN, infinities: a float TIFF's
// holes, a caller's uninitialised pixels) spread through every blur of the
// retouch network and black out the good pixels around them. They are made
// finite once, where every photo comes in.
#pragma once

#include <cstddef>

// NaN becomes 0, +infinity 1 (full scale), -infinity 0. Returns how many
// samples were replaced. Photos without such samples are only read.
size_t replaceNonFiniteSamples(float* samples, size_t count);
