// ImageHandler: file intake and the ICC profile.
//
// Index of this file:
// [SECTION] File intake
// [SECTION] ICC profile
// [SECTION] Clearing
#include "engine/ImageHandler.h"

#include "engine/ImageFile.h"

#include <FreeImage.h>
#include <lcms2.h>

#include <climits>
#include <cstring>
#include <exception>

ImageHandler::~ImageHandler()
{
    ClearImageData();
}

//-----------------------------------------------------------------------------
// [SECTION] File intake
//-----------------------------------------------------------------------------

bool ImageHandler::loadMainImage(std::string path, void* hint, bool& error, std::string& message)
{
    const int format = readableImageFormat(path);
    FreeImageBitmap loaded = loadImageFile(path, format, format == FIF_JPEG ? kJpegLoadFlags : 0);
    if (!loaded)
        return false;

    // LoadICCProfile alone decides what is kept: keeping the file's bytes
    // again here would bring back a profile it has just refused.
    FIICCPROFILE* profile = FreeImage_GetICCProfile(loaded.get());
    LoadICCProfile(profile ? profile->data : nullptr, profile ? unsigned(profile->size) : 0u, hint, error, message);

    sourceBitmap.reset(FreeImage_ConvertToRGBF(loaded.get()));
    loaded.reset();
    if (!sourceBitmap)
        return false;
    // A refused profile must not travel on with the bitmap into a saved file.
    if (!iccData)
        FreeImage_DestroyICCProfile(sourceBitmap.get());

    const unsigned width = FreeImage_GetWidth(sourceBitmap.get());
    const unsigned height = FreeImage_GetHeight(sourceBitmap.get());
    if (!FreeImage_HasPixels(sourceBitmap.get()) || width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) {
        sourceBitmap.reset();
        return false;
    }

    if (!image.allocate(int(width), int(height), 3)) {
        error = true;
        message = "Not enough memory RAM!";
        sourceBitmap.reset();
        return false;
    }
    std::memset(image.data, 0, size_t(image.pixelCount() + 1) * 3 * sizeof(float));
    if (!copyFloatRowsTopDown(sourceBitmap.get(), image.data, 3)) {
        image.release();
        sourceBitmap.reset();
        return false;
    }
    sourceFormat = format;
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] ICC profile
//-----------------------------------------------------------------------------

namespace {

struct CmsProfileCloser {
    void operator()(void* profile) const
    {
        if (profile)
            cmsCloseProfile(profile);
    }
};
using CmsProfile = std::unique_ptr<void, CmsProfileCloser>;

} // namespace

void ImageHandler::LoadICCProfile(void* data, unsigned int size, void* /*hint*/, bool& error, std::string& message)
{
    try {
        // The profile is only checked here; the window does no colour
        // management of its own.
        CmsProfile profileHandle(data && size != 0 ? cmsOpenProfileFromMem(data, size) : cmsCreate_sRGBProfile());
        if (!profileHandle) {
            profileHandle.reset(cmsCreate_sRGBProfile());
            SaveICC(nullptr, 0);
        } else {
            SaveICC(data, size);
        }
    } catch (const std::exception&) {
        message = "Retouching error: load CMS Profile.";
        error = true;
    }
}

void ImageHandler::SaveICC(void* data, unsigned int size)
{
    if (data && data == iccData.get())
        return;
    if (iccData) {
        iccData.reset();
        iccChanged = true;
    }
    iccSize = 0;
    if (data && size != 0) {
        iccData.reset(new unsigned char[size]);
        std::memcpy(iccData.get(), data, size);
        iccSize = size;
        iccChanged = true;
    }
}

void ImageHandler::GetICC(unsigned char** data, unsigned int* size)
{
    if (!data || !size)
        return;
    delete[] *data;
    *data = nullptr;
    if (iccSize != 0) {
        *data = new unsigned char[iccSize];
        std::memcpy(*data, iccData.get(), iccSize);
    }
    *size = iccSize;
    iccChanged = false;
}

//-----------------------------------------------------------------------------
// [SECTION] Clearing
//-----------------------------------------------------------------------------

void ImageHandler::ClearImageData()
{
    iccData.reset();
    iccSize = 0;
    iccChanged = false;
    sourceBitmap.reset();
    sourceFormat = -1;
    delete[] outputData;
    outputData = nullptr;
    outputBitmap.reset();
    image.release();
}
