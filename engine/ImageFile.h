// Reading image files with FreeImage: format detection, loading, and copying
// a float bitmap into an interleaved image with the top row first.
#pragma once

#include "engine/FreeImageLibrary.h"

#include <string>

// The FreeImage format of a file from its signature, else from its name;
// -1 (FIF_UNKNOWN) when neither tells or FreeImage cannot read that format.
int readableImageFormat(const std::string& path);

// JPEG_ACCURATE | JPEG_EXIFROTATE: a JPEG arrives upright and at full quality.
constexpr int kJpegLoadFlags = 0x0002 | 0x0008;

// Loads the file in `format` with `flags`; null on failure.
FreeImageBitmap loadImageFile(const std::string& path, int format, int flags);

// Loads the file with kJpegLoadFlags for JPEG and 0 for every other format;
// null when the format is unknown or unreadable or the load fails.
FreeImageBitmap loadImageFile(const std::string& path);

// Copies a FIT_RGBF (channels 3) or FIT_RGBAF (channels 4) bitmap into `out`,
// which holds width x height x channels floats. FreeImage keeps the bottom row
// first, so the rows are turned over. False when the bitmap has another type.
bool copyFloatRowsTopDown(FIBITMAP* bitmap, float* out, int channels);
