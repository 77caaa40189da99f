// ImageHandler: preparing the output bitmap of a save.
//
// Index of this file:
// [SECTION] Bitmap of the output
// [SECTION] Metadata, profile and flags
#include "engine/ImageHandler.h"

#include "engine/ExifOrientation.h"
#include "engine/OutputBitmap.h"
#include "utils/image_format_from_name.h"

#include <FreeImage.h>

namespace {

// FreeImage's JPEG 2000 writers take the compression ratio as their flags; 1:1
// is OpenJPEG's lossless coding (reversible wavelet and colour transform).
constexpr int kJpeg2000LosslessRate = 1;

// TIFF and JPEG have their fixed settings. Every other format that can code
// losslessly must: FreeImage's defaults for WebP (quality 75) and JPEG 2000
// (16:1) would hand back a visibly degraded photo even at strength 0.
int saveFlagsFor(int format)
{
    switch (format) {
    case FIF_TIFF:
        return TIFF_LZW;
    case FIF_JPEG:
        return JPEG_QUALITYSUPERB;
    case FIF_WEBP:
        return WEBP_LOSSLESS;
    case FIF_JP2:
    case FIF_J2K:
        return kJpeg2000LosslessRate;
    default:
        return 0;
    }
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Bitmap of the output
//-----------------------------------------------------------------------------

bool ImageHandler::PrepareDataForSaving(std::string path, bool alpha)
{
    if (!outputData)
        return false;
    saveFormat = imageFormatFromName(path);
    outputBitmap = makeOutputBitmap(outputData, image.width, image.height, saveFormat, alpha);
    return outputBitmap != nullptr;
}

//-----------------------------------------------------------------------------
// [SECTION] Metadata, profile and flags
//-----------------------------------------------------------------------------

// Of the photos turned upright at load, only a JPEG and a WebP keep their
// EXIF block, with the camera's orientation, in FreeImage's metadata (a WebP
// only when FreeImage could decode the block), and only a file that carries
// that block shows the tag to a viewer again. Everywhere else the upright
// pixels are what the viewer must get (FreeImage's TIFF writer, for one,
// always writes orientation 1).
int ImageHandler::SaveImageICC()
{
    delete[] outputData;
    outputData = nullptr;

    if (sourceBitmap && outputBitmap) {
        FreeImage_CloneMetadata(outputBitmap.get(), sourceBitmap.get());
        if ((sourceFormat == FIF_JPEG || sourceFormat == FIF_WEBP) && formatCarriesExif(saveFormat))
            undoExifOrientation(outputBitmap, exifOrientation(outputBitmap.get()));
        if (outputBitmap && iccData && iccSize != 0)
            FreeImage_CreateICCProfile(outputBitmap.get(), iccData.get(), long(iccSize));
    }

    saveFlags = saveFlagsFor(saveFormat);
    return saveFlags;
}

void ImageHandler::releaseSaveOutput()
{
    outputBitmap.reset();
    delete[] outputData;
    outputData = nullptr;
}
