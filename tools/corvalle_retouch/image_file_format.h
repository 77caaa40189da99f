// FreeImage for the front ends that read image files themselves: an owner of
// one bitmap, the format FreeImage reads a file in, and the load.
#pragma once

#include "utils/image_format_from_name.h"

#include <FreeImage.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <memory>
#include <string>

namespace tool_images {

struct BitmapRelease {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapRelease>;

// The format of the regular file at `path`, by its contents or else by its
// name; FIF_UNKNOWN when FreeImage cannot read it.
inline FREE_IMAGE_FORMAT readableFormat(const std::string& path)
{
    // FreeImage opens whatever the path names, and a FIFO's open waits for a
    // writer that may never come.
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return FIF_UNKNOWN;
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
    if (format == FIF_UNKNOWN)
        format = imageFormatFromName(path);
    return format != FIF_UNKNOWN && FreeImage_FIFSupportsReading(format) ? format : FIF_UNKNOWN;
}

// The file in `format`; null when FreeImage cannot read it. FreeImage's TIFF
// reader asks libtiff for tags libtiff does not know, and libtiff says so on
// the console for every TIFF ("Internal error, unknown tag"): a front end
// reports a failed read itself, so libtiff stays quiet meanwhile.
inline Bitmap loadQuietly(FREE_IMAGE_FORMAT format, const std::string& path, int flags)
{
    const TIFFErrorHandler warning = TIFFSetWarningHandler(nullptr), error = TIFFSetErrorHandler(nullptr);
    Bitmap loaded(FreeImage_Load(format, path.c_str(), flags));
    TIFFSetWarningHandler(warning);
    TIFFSetErrorHandler(error);
    return loaded;
}

} // namespace tool_images
