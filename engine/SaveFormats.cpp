#include "engine/SaveFormats.h"

#include "utils/image_format_from_name.h"

#include <FreeImage.h>

#include <algorithm>
#include <iterator>

namespace {

// Each takes the 24-bit bitmap of the output (PNG its 32-bit one, TIFF its
// 16-bit ones) and stores it as a colour image that reads back as written.
// The PNM family writes whatever the bitmap holds, so only PPM, the colour
// member, names what it gets; ICO and XPM cap or palettise large images.
// This FreeImage build's JPEG XR writer fails on every bitmap and its PSD
// writer leaks memory on every file.
constexpr FREE_IMAGE_FORMAT kWrittenFormats[] = {
    FIF_PNG, FIF_JPEG, FIF_TIFF, FIF_BMP, FIF_TARGA, FIF_PPM, FIF_PPMRAW, FIF_WEBP, FIF_JP2, FIF_J2K,
};

std::string firstExtension(FREE_IMAGE_FORMAT format)
{
    const char* list = FreeImage_GetFIFExtensionList(format);
    if (!list)
        return {};
    const std::string extensions = list;
    return extensions.substr(0, extensions.find(','));
}

std::string formatName(FREE_IMAGE_FORMAT format)
{
    const char* name = FreeImage_GetFormatFromFIF(format);
    return name ? name : "this format";
}

} // namespace

bool formatHoldsRetouchedPhoto(int format)
{
    return std::find(std::begin(kWrittenFormats), std::end(kWrittenFormats), FREE_IMAGE_FORMAT(format)) !=
           std::end(kWrittenFormats);
}

std::string writtenFormatsText()
{
    std::string text;
    std::string previousExtension;
    for (const FREE_IMAGE_FORMAT format : kWrittenFormats) {
        const std::string extension = firstExtension(format);
        // PPM and its binary variant share a name for the user.
        if (extension == previousExtension)
            continue;
        previousExtension = extension;
        if (!text.empty())
            text += ", ";
        text += formatName(format) + " (." + extension + ")";
    }
    return text;
}

std::string saveFormatProblem(const std::string& path)
{
    const FREE_IMAGE_FORMAT format = imageFormatFromName(path);
    std::string problem;
    if (format == FIF_UNKNOWN)
        problem = "the file name has no extension of an image format";
    else if (!formatHoldsRetouchedPhoto(format))
        // Some refused formats could hold the photo (EXR, for one); the
        // reason is the writer's choice of formats, not the format.
        problem = formatName(format) + " is not among the formats written";
    else
        return {};
    return problem + writtenFormatsNote();
}

std::string writtenFormatsNote()
{
    return "; the formats written are " + writtenFormatsText();
}
