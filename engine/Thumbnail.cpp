#include "engine/Thumbnail.h"

#include "engine/ImageFile.h"
#include "engine/ImageLibraryMessages.h"
#include "engine/PhotoMemory.h"

#include <FreeImage.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

ThumbnailSize thumbnailSizeFor(int width, int height)
{
    ThumbnailSize size{width, height};
    if (width <= 0 || height <= 0)
        return size;
    const float scale = 200.0f / float(height);
    if (scale < 1.0f) {
        size.width = int(float(width) * scale);
        size.height = int(float(height) * scale);
    }
    if (size.width > kMaxThumbnailWidth) {
        size.height = int(double(height) * kMaxThumbnailWidth / double(width));
        size.width = kMaxThumbnailWidth;
    }
    size.width = std::max(size.width, 1);
    size.height = std::max(size.height, 1);
    return size;
}

ThumbnailPixels decodeThumbnail(const std::string& path)
{
    ThumbnailPixels thumbnail;
    // Regular files only: a FIFO in the list would hold the loader for good.
    ImageFileReader reader(path);
    const int format = reader.format();
    if (format == FIF_UNKNOWN)
        return thumbnail;
    const ImageLibraryMessages libraryMessages;
    // The whole image is decoded before it is scaled down: one too large for
    // this process is refused from its header.
    if (const std::optional<DecodedSize> size = reader.decodedSize(format)) {
        if (size->bytes > processMemoryAvailable()) {
            thumbnail.result = ThumbnailResult::NoMemory;
            return thumbnail;
        }
    }
    // JPEG_ACCURATE | JPEG_EXIFROTATE for every format: the others ignore it.
    FreeImageBitmap loaded = reader.load(format, kJpegLoadFlags);
    if (!loaded)
        return thumbnail;

    thumbnail.result = ThumbnailResult::NoPixels;
    const unsigned width = FreeImage_GetWidth(loaded.get());
    const unsigned height = FreeImage_GetHeight(loaded.get());
    if (!FreeImage_HasPixels(loaded.get()) || width == 0 || height == 0 || width > INT_MAX || height > INT_MAX)
        return thumbnail;

    const ThumbnailSize size = thumbnailSizeFor(int(width), int(height));
    if (unsigned(size.width) != width || unsigned(size.height) != height) {
        loaded.reset(FreeImage_Rescale(loaded.get(), size.width, size.height, FILTER_CATMULLROM));
        if (!loaded)
            return thumbnail;
    }
    const FreeImageBitmap rgba(FreeImage_ConvertToRGBAF(loaded.get()));
    loaded.reset();
    if (!rgba || !FreeImage_HasPixels(rgba.get()))
        return thumbnail;

    const size_t samples = (size_t(size.width) * size_t(size.height) + 1) * 4;
    thumbnail.rgba.reset(new (std::nothrow) float[samples]);
    if (!thumbnail.rgba) {
        thumbnail.result = ThumbnailResult::NoMemory;
        return thumbnail;
    }
    std::memset(thumbnail.rgba.get(), 0, samples * sizeof(float));
    if (!copyFloatRowsTopDown(rgba.get(), thumbnail.rgba.get(), 4)) {
        thumbnail.rgba.reset();
        return thumbnail;
    }
    thumbnail.size = size;
    thumbnail.result = ThumbnailResult::Made;
    return thumbnail;
}
