// FreeImage for the front ends that read image files themselves: an owner of
// one bitmap, and the format FreeImage reads a file in.
#pragma once

#include <FreeImage.h>

#include <memory>
#include <string>

namespace tool_images {

struct BitmapRelease {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapRelease>;

// The format of the file at `path`, by its contents or else by its name;
// FIF_UNKNOWN when FreeImage cannot read it.
inline FREE_IMAGE_FORMAT readableFormat(const std::string& path)
{
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
    if (format == FIF_UNKNOWN)
        format = FreeImage_GetFIFFromFilename(path.c_str());
    return format != FIF_UNKNOWN && FreeImage_FIFSupportsReading(format) ? format : FIF_UNKNOWN;
}

} // namespace tool_images
