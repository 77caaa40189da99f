// Writing an image file with FreeImage without ever leaving a damaged one.
//
// FreeImage opens (and truncates) the target before its format writer runs,
// so a refused bitmap or a full disk would destroy a file that was there and
// leave a broken one. Here the bitmap goes to a new file beside the target,
// which replaces the target only once it is complete.
#pragma once

#include <string>

struct FIBITMAP;

// Writes `bitmap` as `format` (a FREE_IMAGE_FORMAT) with FreeImage's `flags`
// to `path`, replacing a file that is there. False, with nothing changed at
// `path` and nothing left behind, when the format cannot be written, the
// writer fails or the folder does not take the file.
bool writeImageFile(FIBITMAP* bitmap, int format, const std::string& path, int flags);
