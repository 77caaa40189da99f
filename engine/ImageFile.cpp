#include "engine/ImageFile.h"

#include <FreeImage.h>

#include <cstdint>
#include <cstring>

int readableImageFormat(const std::string& path)
{
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
    if (format == FIF_UNKNOWN)
        format = FreeImage_GetFIFFromFilename(path.c_str());
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format))
        return FIF_UNKNOWN;
    return format;
}

namespace {

// FreeImage turns a JPEG upright (JPEG_EXIFROTATE) into a new bitmap that has
// the metadata but not the ICC profile, so every photo shot in portrait would
// lose its profile. It is read again from the file's header, without
// decoding the pixels.
void restoreJpegProfile(FIBITMAP* loaded, const std::string& path)
{
    const FIICCPROFILE* kept = FreeImage_GetICCProfile(loaded);
    if (kept && kept->data && kept->size > 0)
        return;
    const FreeImageBitmap header(FreeImage_Load(FIF_JPEG, path.c_str(), FIF_LOAD_NOPIXELS));
    const FIICCPROFILE* profile = header ? FreeImage_GetICCProfile(header.get()) : nullptr;
    if (!profile || !profile->data || profile->size <= 0)
        return;
    if (FIICCPROFILE* restored = FreeImage_CreateICCProfile(loaded, profile->data, profile->size))
        restored->flags = profile->flags;
}

} // namespace

FreeImageBitmap loadImageFile(const std::string& path, int format, int flags)
{
    if (format == FIF_UNKNOWN)
        return nullptr;
    FreeImageBitmap loaded(FreeImage_Load(FREE_IMAGE_FORMAT(format), path.c_str(), flags));
    if (loaded && format == FIF_JPEG && (flags & JPEG_EXIFROTATE))
        restoreJpegProfile(loaded.get(), path);
    return loaded;
}

FreeImageBitmap loadImageFile(const std::string& path)
{
    const int format = readableImageFormat(path);
    return loadImageFile(path, format, format == FIF_JPEG ? kJpegLoadFlags : 0);
}

bool copyFloatRowsTopDown(FIBITMAP* bitmap, float* out, int channels)
{
    const FREE_IMAGE_TYPE expected = channels == 3 ? FIT_RGBF : FIT_RGBAF;
    if (!bitmap || !out || (channels != 3 && channels != 4) || FreeImage_GetImageType(bitmap) != expected)
        return false;
    const unsigned width = FreeImage_GetWidth(bitmap);
    const unsigned height = FreeImage_GetHeight(bitmap);
    const size_t rowFloats = size_t(width) * size_t(channels);
    for (unsigned row = 0; row < height; ++row) {
        const BYTE* line = FreeImage_GetScanLine(bitmap, int(height - 1 - row));
        if (!line)
            return false;
        std::memcpy(out + size_t(row) * rowFloats, line, rowFloats * sizeof(float));
    }
    return true;
}
