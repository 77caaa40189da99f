/*
 * Builds the test photo as RGBA floats, writes it to disk through FreeImage as an 8-bit RGB file,
 * and reads image files back either as 24-bit bitmaps or as their size alone. Every FreeImage
 * bitmap made here is held in a Bitmap, a unique_ptr whose BitmapUnload deleter frees it, so the
 * early returns leak nothing. writeTestPhoto draws its pixels from testPhotoRgba, so the float
 * photo and the file show the same picture.
 */
#include "tests/filter/plugin_test_images.h"

#include <FreeImage.h>

namespace plugin_test {

// The deleter behind Bitmap: it runs once for each non-null bitmap the pointer owns.
void BitmapUnload::operator()(FIBITMAP* bitmap) const
{
    FreeImage_Unload(bitmap);
}

Bitmap loadRgb(const std::string& path)
{
    // The conversion gives a separate 24-bit bitmap, so `loaded` still frees the original when the
    // function returns; if the load fails, the result is a null Bitmap.
    Bitmap loaded(FreeImage_Load(FreeImage_GetFileType(path.c_str(), 0), path.c_str(), 0));
    return Bitmap(loaded ? FreeImage_ConvertTo24Bits(loaded.get()) : nullptr);
}

std::vector<float> testPhotoRgba(int width, int height)
{
    std::vector<float> rgba(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The oval's half-widths are width/3 and height/2.5: for 64 x 48 it is centred on (32,
            // 24) with half-widths 21.3 and 19.2, so (32, 24) is inside and (0, 0), at dx = -1.5,
            // is outside.
            const float dx = (x - width / 2.0f) / (width / 3.0f);
            const float dy = (y - height / 2.0f) / (height / 2.5f);
            const bool inOval = dx * dx + dy * dy < 1.0f;
            // grade runs from 0 at the top-left corner towards 1 at the bottom right, so the
            // background brightens diagonally, from 0.1 to just under 0.4 in red.
            const float grade = float(x + y) / float(width + height);
            float* pixel = &rgba[(size_t(y) * width + x) * 4];
            pixel[0] = inOval ? 0.85f : 0.1f + 0.3f * grade;
            pixel[1] = inOval ? 0.65f : 0.15f + 0.3f * grade;
            pixel[2] = inOval ? 0.55f : 0.2f + 0.3f * grade;
            pixel[3] = 1.0f;
        }
    }
    return rgba;
}

bool writeTestPhoto(const std::string& path, int width, int height, int format,
                    const std::vector<unsigned char>& iccProfile)
{
    const std::vector<float> rgba = testPhotoRgba(width, height);
    Bitmap bitmap(FreeImage_Allocate(width, height, 24));
    if (!bitmap)
        return false;
    for (int y = 0; y < height; ++y) {
        // FreeImage keeps rows from the bottom.
        BYTE* line = FreeImage_GetScanLine(bitmap.get(), height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const float* pixel = &rgba[(size_t(y) * width + x) * 4];
            // Values are rounded to the nearest level: 0.85 * 255 + 0.5 = 217.25, which truncates
            // to 217. The FI_RGBA offsets give the byte order FreeImage uses on this platform.
            line[x * 3 + FI_RGBA_RED] = BYTE(pixel[0] * 255.0f + 0.5f);
            line[x * 3 + FI_RGBA_GREEN] = BYTE(pixel[1] * 255.0f + 0.5f);
            line[x * 3 + FI_RGBA_BLUE] = BYTE(pixel[2] * 255.0f + 0.5f);
        }
    }
    // The profile is attached before saving, and a refusal fails the whole write.
    if (!iccProfile.empty() &&
        !FreeImage_CreateICCProfile(bitmap.get(), const_cast<unsigned char*>(iccProfile.data()), long(iccProfile.size())))
        return false;
    // A negative format selects PNG; any other value is cast to a FREE_IMAGE_FORMAT unchecked.
    const FREE_IMAGE_FORMAT fif = format < 0 ? FIF_PNG : FREE_IMAGE_FORMAT(format);
    // Only JPEG gets a save flag (its best quality); other formats are saved with flags 0.
    return FreeImage_Save(fif, bitmap.get(), path.c_str(), fif == FIF_JPEG ? JPEG_QUALITYSUPERB : 0) != 0;
}

LoadedImage imageFileSize(const std::string& path)
{
    // An unrecognised file returns {} at once, which is 0 x 0.
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
    if (format == FIF_UNKNOWN)
        return {};
    Bitmap bitmap(FreeImage_Load(format, path.c_str(), 0));
    if (!bitmap)
        return {};
    return {int(FreeImage_GetWidth(bitmap.get())), int(FreeImage_GetHeight(bitmap.get()))};
}

} // namespace plugin_test
