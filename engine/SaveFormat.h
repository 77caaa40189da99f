// Whether a file name chosen for a save leads to a format that can hold the
// retouched photo, checked before anything is computed.
#pragma once

#include <string>

// Why the photo (width x height) cannot be saved under `path`, for the user,
// or "" when it can: the format comes from the extension, and it must be
// writable by FreeImage with the bitmap a save makes for it (PNG 32-bit, TIFF
// 16 bits per channel, RGBA with `alpha`, others 24-bit) and the photo's size
// within its limits (JPEG 65535, WebP 16383 pixels per side).
std::string saveFormatProblem(const std::string& path, int width, int height, bool alpha);
