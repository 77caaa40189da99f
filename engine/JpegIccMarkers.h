// A JPEG's ICC profile markers, written by the engine rather than FreeImage.
//
// FreeImage's JPEG writer counts its APP2 "ICC_PROFILE" markers as
// size / 65519 + 1: one too many for a profile of an exact multiple of 65519
// bytes, and its one-byte counts wrap past 255 markers. libjpeg reads such
// markers as corrupt, so the engine refused its own file when it was opened
// again.
#pragma once

#include <cstddef>
#include <vector>

// The most profile bytes one JPEG can hold: 255 markers of 65519 bytes.
constexpr size_t kJpegIccProfileLimit = size_t(255) * 65519;

// The JPEG file of `size` bytes at `jpeg` with `profile` in APP2 markers
// (sequence 1..n of n), placed after the start of image and the APP0 (JFIF)
// and APP1 (Exif, XMP) segments that lead. Empty when the profile is larger
// than kJpegIccProfileLimit or the bytes do not begin as a JPEG.
std::vector<unsigned char> jpegWithIccProfile(const unsigned char* jpeg, size_t size,
                                              const std::vector<unsigned char>& profile);
