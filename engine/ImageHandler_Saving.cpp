// ImageHandler: preparing the output bitmap of a save.
//
// Index of this file:
// [SECTION] Bitmap of the output
// [SECTION] Metadata, profile and flags
#include "engine/ImageHandler.h"

#include "engine/ExifOrientation.h"
#include "engine/OutputBitmap.h"

#include <FreeImage.h>

//-----------------------------------------------------------------------------
// [SECTION] Bitmap of the output
//-----------------------------------------------------------------------------

bool ImageHandler::PrepareDataForSaving(std::string path, bool alpha)
{
    if (!outputData)
        return false;
    saveFormat = FreeImage_GetFIFFromFilename(path.c_str());
    outputBitmap = makeOutputBitmap(outputData, image.width, image.height, saveFormat, alpha);
    return outputBitmap != nullptr;
}

//-----------------------------------------------------------------------------
// [SECTION] Metadata, profile and flags
//-----------------------------------------------------------------------------

// Only a JPEG was turned upright at load, and only a file that carries the
// source's EXIF block shows the tag to a viewer again. Everywhere else the
// upright pixels are what the viewer must get (FreeImage's TIFF writer, for
// one, always writes orientation 1).
int ImageHandler::SaveImageICC()
{
    delete[] outputData;
    outputData = nullptr;

    if (sourceBitmap && outputBitmap) {
        FreeImage_CloneMetadata(outputBitmap.get(), sourceBitmap.get());
        if (sourceFormat == FIF_JPEG && formatCarriesExif(saveFormat))
            undoExifOrientation(outputBitmap, exifOrientation(outputBitmap.get()));
        if (outputBitmap && iccData && iccSize != 0)
            FreeImage_CreateICCProfile(outputBitmap.get(), iccData.get(), long(iccSize));
    }

    if (saveFormat == FIF_TIFF)
        saveFlags = TIFF_LZW;
    else if (saveFormat == FIF_JPEG)
        saveFlags = JPEG_QUALITYSUPERB;
    else
        saveFlags = 0;
    return saveFlags;
}

void ImageHandler::releaseSaveOutput()
{
    outputBitmap.reset();
    delete[] outputData;
    outputData = nullptr;
}
