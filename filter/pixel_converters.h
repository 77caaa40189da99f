// Conversions between the host's planes and the engine's float images.
//
//   depth  plane -> float     float -> plane                    selected when
//   8      value / 255        trunc(min(v, 1) x 255 + 0.5)      level >= 128
//   16     value / 32768      trunc(v x 32768), 0..32768        level >= 128
//   32     copied             copied
//
// The host's 16-bit range is 0..32768, not 0..65535. Written values are
// clamped to the depth's range and NaN is written as 0. The selection level is
// the selection's value on an 8-bit scale: an 8-bit byte as it is, a 16-bit
// value / 128 (integer), a 32-bit value as trunc(value x 255). (For a 16-bit
// plane that is the same as a 16-bit level >= 16384 with an 8-bit byte
// counting as byte x 128.) Any other depth converts nothing.
#pragma once

#include <cstdint>

// Plane samples, `rowBytes` apart, into channel `channel` of an interleaved
// float RGB image of width x height.
void imageEmbedPlaneIntoRGBFloat(const void* plane, float* rgb, int64_t width, int64_t height, int64_t rowBytes,
                                 int depth, int channel);

// Composites each RGBA pixel onto white: with a = min(1, A), every colour c
// becomes 1 - (1 - c) x a. Alpha is kept; a transparent pixel becomes white.
void imagePremultiplyAlphaToWhite(float* rgba, uint64_t pixelCount);

// Channel `channel` (0..2 colour, 3 alpha) of `pixelCount` RGBA pixels into
// the contiguous plane, where `selection` (null for none, `selectionDepth`
// bits per value, one per pixel) allows; elsewhere the plane keeps its value.
void imageExtractPlaneFromRGBFloatWithMask(const float* rgba, void* plane, uint64_t pixelCount, int depth,
                                           int channel, const void* selection, int selectionDepth);

// One written sample of each depth, and the selection test, for their tests.
uint8_t planeValue8(float value, bool colour);
uint16_t planeValue16(float value);
float planeValue32(float value);
bool isSelected(const void* selection, uint64_t index, int selectionDepth);
