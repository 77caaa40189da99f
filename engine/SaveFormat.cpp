#include "engine/SaveFormat.h"

#include "engine/OutputTarget.h"

#include <FreeImage.h>

namespace {

const char* const kFormatsThatWork = "JPEG (.jpg), PNG (.png), TIFF (.tif), BMP (.bmp) or WebP (.webp)";

int maximumSide(FREE_IMAGE_FORMAT format)
{
    switch (format) {
    case FIF_JPEG:
        return 65535;
    case FIF_WEBP:
        return 16383;
    default:
        return 0; // no limit below what the photo can have
    }
}

} // namespace

std::string saveFormatProblem(const std::string& path, int width, int height, bool alpha)
{
    const std::string name = "\"" + pathFileName(path) + "\"";
    const FREE_IMAGE_FORMAT format = FreeImage_GetFIFFromFilename(path.c_str());
    if (format == FIF_UNKNOWN)
        return "The photo was not saved: " + name + " has no extension of an image format. Please end the name with " +
               kFormatsThatWork + ".";
    const std::string formatName = FreeImage_GetFormatFromFIF(format);
    bool writable = FreeImage_FIFSupportsWriting(format);
    if (writable && format == FIF_TIFF)
        writable = FreeImage_FIFSupportsExportType(format, alpha ? FIT_RGBA16 : FIT_RGB16);
    else if (writable)
        writable = FreeImage_FIFSupportsExportType(format, FIT_BITMAP) &&
                   FreeImage_FIFSupportsExportBPP(format, format == FIF_PNG ? 32 : 24);
    if (!writable)
        return "The photo was not saved: " + formatName + " files cannot hold a full-colour photo. Please choose " +
               kFormatsThatWork + ".";
    const int side = maximumSide(format);
    if (side != 0 && (width > side || height > side))
        return "The photo was not saved: " + formatName + " files hold at most " + std::to_string(side) +
               " pixels per side, and this photo is " + std::to_string(width) + " x " + std::to_string(height) +
               ". Please choose another format.";
    return "";
}
