#include "tests/filter/plugin_test_images.h"

#include <FreeImage.h>

#include <memory>

namespace plugin_test {

namespace {

struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

} // namespace

std::vector<float> testPhotoRgba()
{
    std::vector<float> rgba(size_t(photoWidth) * photoHeight * 4);
    for (int y = 0; y < photoHeight; ++y) {
        for (int x = 0; x < photoWidth; ++x) {
            const float dx = (x - photoWidth / 2.0f) / (photoWidth / 3.0f);
            const float dy = (y - photoHeight / 2.0f) / (photoHeight / 2.5f);
            const bool inOval = dx * dx + dy * dy < 1.0f;
            const float grade = float(x + y) / float(photoWidth + photoHeight);
            float* pixel = &rgba[(size_t(y) * photoWidth + x) * 4];
            pixel[0] = inOval ? 0.85f : 0.1f + 0.3f * grade;
            pixel[1] = inOval ? 0.65f : 0.15f + 0.3f * grade;
            pixel[2] = inOval ? 0.55f : 0.2f + 0.3f * grade;
            pixel[3] = 1.0f;
        }
    }
    return rgba;
}

bool writeTestPhoto(const std::string& path)
{
    const std::vector<float> rgba = testPhotoRgba();
    Bitmap bitmap(FreeImage_Allocate(photoWidth, photoHeight, 24));
    if (!bitmap)
        return false;
    for (int y = 0; y < photoHeight; ++y) {
        // FreeImage keeps rows from the bottom.
        BYTE* line = FreeImage_GetScanLine(bitmap.get(), photoHeight - 1 - y);
        for (int x = 0; x < photoWidth; ++x) {
            const float* pixel = &rgba[(size_t(y) * photoWidth + x) * 4];
            line[x * 3 + FI_RGBA_RED] = BYTE(pixel[0] * 255.0f + 0.5f);
            line[x * 3 + FI_RGBA_GREEN] = BYTE(pixel[1] * 255.0f + 0.5f);
            line[x * 3 + FI_RGBA_BLUE] = BYTE(pixel[2] * 255.0f + 0.5f);
        }
    }
    return FreeImage_Save(FIF_PNG, bitmap.get(), path.c_str(), 0) != 0;
}

LoadedImage imageFileSize(const std::string& path)
{
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
    if (format == FIF_UNKNOWN)
        return {};
    Bitmap bitmap(FreeImage_Load(format, path.c_str(), 0));
    if (!bitmap)
        return {};
    return {int(FreeImage_GetWidth(bitmap.get())), int(FreeImage_GetHeight(bitmap.get()))};
}

} // namespace plugin_test
