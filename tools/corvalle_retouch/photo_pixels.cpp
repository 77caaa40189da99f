/*
 * Reads an image file through FreeImage into RGBA floats with the top row first, the form the
 * plug-in's window takes. The format comes from tool_images::readableFormat, and the file is
 * loaded, converted to RGBA float, size-checked and copied row by row into `pixels`. Each failing
 * step writes its reason to `error` and returns false before width and height are stored.
 */
#include "tools/corvalle_retouch/photo_pixels.h"

#include "tools/corvalle_retouch/image_file_format.h"

#include <cstring>
#include <new>

using tool_images::Bitmap;

bool readPhotoPixels(const std::string& path, PhotoPixels& pixels, std::string& error)
{
    const FREE_IMAGE_FORMAT format = tool_images::readableFormat(path);
    if (format == FIF_UNKNOWN) {
        error = "not an image format this program reads";
        return false;
    }
    // Only a JPEG gets flags: accurate decoding, and turning by its EXIF orientation so the pixels
    // match the photo the plug-in processes. Other formats load with default flags.
    const int flags = format == FIF_JPEG ? JPEG_ACCURATE | JPEG_EXIFROTATE : 0;
    const Bitmap loaded = tool_images::loadQuietly(format, path, flags);
    if (!loaded) {
        error = "the image could not be read (damaged?)";
        return false;
    }
    const Bitmap rgba(FreeImage_ConvertToRGBAF(loaded.get()));
    if (!rgba || !FreeImage_HasPixels(rgba.get())) {
        error = "the image's pixels could not be converted";
        return false;
    }
    const uint32_t width = FreeImage_GetWidth(rgba.get());
    const uint32_t height = FreeImage_GetHeight(rgba.get());
    if (width == 0 || height == 0) {
        error = "the image has no pixels";
        return false;
    }
    try {
        // This runs before width and height are stored, so a failed allocation leaves them
        // untouched.
        pixels.rgba.assign(size_t(width) * height * 4, 0.0f);
    } catch (const std::bad_alloc&) {
        error = "not enough memory for the photo";
        return false;
    }
    pixels.width = width;
    pixels.height = height;
    // FreeImage keeps the bottom row first.
    const size_t rowFloats = size_t(width) * 4;
    for (uint32_t row = 0; row < height; ++row)
        std::memcpy(pixels.rgba.data() + size_t(row) * rowFloats, FreeImage_GetScanLine(rgba.get(), int(height - 1 - row)),
                    rowFloats * sizeof(float));
    return true;
}
