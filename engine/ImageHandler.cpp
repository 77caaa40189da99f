// ImageHandler: file intake and the ICC profile.
//
// Index of this file:
// [SECTION] File intake
// [SECTION] ICC profile
// [SECTION] Clearing
#include "engine/ImageHandler.h"

#include "engine/EngineDebugLog.h"
#include "engine/IccProfileCheck.h"
#include "engine/ImageFile.h"
#include "engine/ImageLibraryMessages.h"

#include <FreeImage.h>
#include <lcms2.h>

#include <climits>
#include <cstring>
#include <exception>
#include <string>

ImageHandler::~ImageHandler()
{
    ClearImageData();
}

//-----------------------------------------------------------------------------
// [SECTION] File intake
//-----------------------------------------------------------------------------

// loadMainImage(path)
//   ImageFileReader            a regular file only, opened once
//   format                     signature, else extension
//   sampleProblem              samples FreeImage cannot take, named
//   decodedSize + memoryCheck  the size before any pixel is decoded
//   load                       library messages collected meanwhile
//   LoadICCProfile             from here on a failure leaves nothing of the
//                              file behind, its profile included
//   damaged data?              the decoder filled the missing part grey or
//                              black
//   RGBF bitmap, float copy    rows turned top-down
bool ImageHandler::loadMainImage(std::string path, void* hint, bool& error, std::string& message)
{
    loadFailure.clear();
    ImageFileReader reader(path);
    if (!reader.openError().empty()) {
        loadFailure = reader.openError();
        return false;
    }
    const ImageLibraryMessages libraryMessages;
    const int format = reader.format();
    if (format == FIF_UNKNOWN) {
        loadFailure = "it is not in an image format that can be read";
        return false;
    }
    loadFailure = reader.sampleProblem(format);
    if (!loadFailure.empty())
        return false;

    bool sizeChecked = false;
    if (memoryCheck) {
        if (const std::optional<DecodedSize> size = reader.decodedSize(format)) {
            sizeChecked = true;
            if (refuseForMemory(int64_t(size->width), int64_t(size->height), size->bytes, error, message))
                return false;
        }
    }

    FreeImageBitmap loaded = reader.load(format, format == FIF_JPEG ? kJpegLoadFlags : 0);
    if (!loaded) {
        const std::string said = libraryMessages.lastMessage();
        loadFailure = std::string("it could not be read as ") + FreeImage_GetFormatFromFIF(FREE_IMAGE_FORMAT(format)) +
                      (said.empty() ? "" : " (" + said + ")");
        return false;
    }
    // Formats that cannot give their header alone are judged once decoded,
    // before the float copies are made.
    if (memoryCheck && !sizeChecked &&
        refuseForMemory(FreeImage_GetWidth(loaded.get()), FreeImage_GetHeight(loaded.get()), 0, error, message))
        return false;

    // LoadICCProfile alone decides what is kept: keeping the file's bytes
    // again here would bring back a profile it has just refused.
    FIICCPROFILE* profile = FreeImage_GetICCProfile(loaded.get());
    LoadICCProfile(profile ? profile->data : nullptr, profile ? unsigned(profile->size) : 0u, hint, error, message);

    if (!libraryMessages.damageReport().empty())
        return dropHalfLoadedPhoto("the file is damaged (" + libraryMessages.damageReport() + ")");

    sourceBitmap.reset(FreeImage_ConvertToRGBF(loaded.get()));
    loaded.reset();
    if (!sourceBitmap)
        return dropHalfLoadedPhoto("it could not be converted to RGB (not enough memory?)");
    // What LoadICCProfile kept travels on with the bitmap into a saved file,
    // and nothing else: not a refused profile, not a kept one's padding.
    FreeImage_DestroyICCProfile(sourceBitmap.get());
    if (iccData)
        FreeImage_CreateICCProfile(sourceBitmap.get(), iccData.get(), long(iccSize));

    const unsigned width = FreeImage_GetWidth(sourceBitmap.get());
    const unsigned height = FreeImage_GetHeight(sourceBitmap.get());
    if (!FreeImage_HasPixels(sourceBitmap.get()) || width == 0 || height == 0 || width > INT_MAX || height > INT_MAX)
        return dropHalfLoadedPhoto("it holds no pixels");

    if (!image.allocate(int(width), int(height), 3)) {
        error = true;
        message = "Not enough memory RAM!";
        return dropHalfLoadedPhoto(message);
    }
    std::memset(image.data, 0, size_t(image.pixelCount() + 1) * 3 * sizeof(float));
    if (!copyFloatRowsTopDown(sourceBitmap.get(), image.data, 3)) {
        image.release();
        return dropHalfLoadedPhoto("its pixels could not be copied");
    }
    sourceFormat = format;
    return true;
}

bool ImageHandler::refuseForMemory(int64_t width, int64_t height, uint64_t decodedBytes, bool& error,
                                   std::string& message)
{
    const std::string problem = memoryCheck(width, height, decodedBytes);
    if (problem.empty())
        return false;
    error = true;
    message = problem;
    loadFailure = problem;
    return true;
}

bool ImageHandler::dropHalfLoadedPhoto(const std::string& why)
{
    loadFailure = why;
    SaveICC(nullptr, 0);
    sourceBitmap.reset();
    sourceFormat = -1;
    return false;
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

// The profile's own name, as printable text: it comes from the photo, so a
// control character in it must not start a line of its own in the log.
std::string profileDescription(cmsHPROFILE profile)
{
    char text[128] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, cmsNoLanguage, cmsNoCountry, text, sizeof(text));
    std::string description(text);
    for (char& c : description)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return description;
}

} // namespace

void ImageHandler::LoadICCProfile(void* data, unsigned int size, void* /*hint*/, bool& error, std::string& message)
{
    try {
        // The profile is only checked here; the window does no colour
        // management of its own. So which profile a photo came with, and
        // whether it was taken, shows nowhere but in the debug log.
        const bool given = data && size != 0;
        // A profile padded past the length its header gives is those bytes:
        // libpng refuses the padding, and nothing reads it.
        if (given)
            size = unsigned(iccProfileLength(static_cast<const unsigned char*>(data), size));
        CmsProfile profileHandle(given ? cmsOpenProfileFromMem(data, size) : cmsCreate_sRGBProfile());
        const std::string flaw = given ? iccProfileFlaw(static_cast<const unsigned char*>(data), size) : std::string();
        if (!profileHandle) {
            profileHandle.reset(cmsCreate_sRGBProfile());
            SaveICC(nullptr, 0);
            addToEngineDebugLog("ICC profile refused: " + std::to_string(size) +
                                " bytes that are not a valid profile; sRGB assumed");
        } else if (cmsGetColorSpace(profileHandle.get()) != cmsSigRgbData) {
            // The pixels are RGB from the load on: a grey or CMYK profile
            // would describe them wrongly, and PNG refuses to store one.
            SaveICC(nullptr, 0);
            addToEngineDebugLog("ICC profile refused: \"" + profileDescription(profileHandle.get()) + "\", " +
                                std::to_string(size) + " bytes, is not an RGB profile; sRGB assumed");
        } else if (!flaw.empty()) {
            // Little CMS reads past these flaws, but libpng refuses to store
            // such a profile, so every PNG save would fail, and the other
            // formats would carry the damage on.
            SaveICC(nullptr, 0);
            addToEngineDebugLog("ICC profile refused: \"" + profileDescription(profileHandle.get()) + "\", " +
                                std::to_string(size) + " bytes, " + flaw + "; sRGB assumed");
        } else {
            SaveICC(data, size);
            if (given)
                addToEngineDebugLog("ICC profile kept: \"" + profileDescription(profileHandle.get()) + "\", " +
                                    std::to_string(size) + " bytes");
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
    releaseSaveOutput();
    image.release();
}
