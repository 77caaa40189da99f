// Writing an image file that must not replace anything: the image list never
// overwrites an output a person may already have.
#pragma once

#include "engine/ImageFileWriter.h"

#include <string>

struct FIBITMAP;

enum class NewFileResult {
    Written,
    AlreadyExists, // something (a file, a link, a folder) is at `path`; untouched
    Failed,        // nothing written; nothing left behind
    Stopped,       // no longer wanted before it had its name; nothing left behind
};

// Writes `bitmap` as `format` (a FREE_IMAGE_FORMAT) with FreeImage's `flags`
// into a hidden file beside `path` (writeImageFile: every step checked), then
// gives it the name `path` only if that name is still free at that moment (no
// check-then-write window): the file appears whole or not at all. On Failed
// the reason is in `why`. `stillWanted` is asked as writeImageFile asks it
// and once more just before the file takes the name `path`.
NewFileResult writeNewImageFile(FIBITMAP* bitmap, int format, const std::string& path, int flags,
                                std::string& why, const StillWanted& stillWanted = {});
