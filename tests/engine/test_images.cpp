/*
 * Writes small image files for the tests with FreeImage in a marker pattern, and builds JPEG, PNG
 * and WebP files with added EXIF or ICC data by splicing bytes into an encoded file held in a
 * string. Float photo buffers come from new[], and the caller frees them with delete[]. FreeImage
 * bitmaps are held in a unique_ptr whose deleter unloads them, so each early return frees them.
 * The splice helpers return their input unchanged when it is too short or a chunk cannot be built.
 */
#include "tests/engine/test_images.h"

#include <FreeImage.h>
#include <lodepng.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace engine_test {
namespace {

// Deleter for Bitmap, so a bitmap is unloaded on every return path, including a failed save.
struct Unload {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, Unload>;

// Closes the memory stream when its unique_ptr goes out of scope; the bytes from
// FreeImage_AcquireMemory belong to the stream, so they are copied into a string before then.
struct CloseMemory {
    void operator()(FIMEMORY* memory) const { FreeImage_CloseMemory(memory); }
};

// FreeImage counts rows from the bottom: image row 0 is scan line height - 1.
void fillMarker8(FIBITMAP* bitmap, int width, int height, bool alpha)
{
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rows are counted from the bottom, so y == height - 1 with x == 0 is the image's
            // top-left pixel.
            const bool marker = x == 0 && y == height - 1;
            RGBQUAD colour{};
            colour.rgbRed = marker ? 255 : 0;
            colour.rgbGreen = marker ? 0 : 255;
            colour.rgbBlue = 0;
            // In the 32-bit case the marker gets alpha 128 and every other pixel 255.
            colour.rgbReserved = alpha && marker ? 128 : 255;
            FreeImage_SetPixelColor(bitmap, unsigned(x), unsigned(y), &colour);
        }
    }
}

void fillMarker16(FIBITMAP* bitmap, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        // 48-bit pixels are written straight into each scan line as FIRGB16; the green of 32768 is
        // about half of full scale.
        auto* line = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(bitmap, y));
        for (int x = 0; x < width; ++x) {
            const bool marker = x == 0 && y == height - 1;
            line[x].red = marker ? 65535 : 0;
            line[x].green = marker ? 0 : 32768;
            line[x].blue = 0;
        }
    }
}

} // namespace

bool writeMarkerImage(const std::string& path, FileKind kind, int width, int height)
{
    Bitmap bitmap;
    // PngRgba and Png16 keep this PNG default, because only the 24-bit branch picks a format.
    FREE_IMAGE_FORMAT format = FIF_PNG;
    switch (kind) {
    case FileKind::Png8:
    case FileKind::Tiff8:
    case FileKind::Bmp8:
        bitmap.reset(FreeImage_Allocate(width, height, 24));
        if (bitmap)
            fillMarker8(bitmap.get(), width, height, false);
        format = kind == FileKind::Png8 ? FIF_PNG : kind == FileKind::Tiff8 ? FIF_TIFF : FIF_BMP;
        break;
    case FileKind::PngRgba:
        bitmap.reset(FreeImage_Allocate(width, height, 32));
        if (bitmap)
            fillMarker8(bitmap.get(), width, height, true);
        break;
    case FileKind::Png16:
        bitmap.reset(FreeImage_AllocateT(FIT_RGB16, width, height, 48));
        if (bitmap)
            fillMarker16(bitmap.get(), width, height);
        break;
    }
    // A failed allocation leaves bitmap empty, so this returns false without trying to save.
    return bitmap && FreeImage_Save(format, bitmap.get(), path.c_str(), 0);
}

bool writeRotatedJpeg(const std::string& path, int width, int height)
{
    Bitmap bitmap(FreeImage_Allocate(width, height, 24));
    if (!bitmap)
        return false;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            RGBQUAD colour{};
            colour.rgbRed = x < width / 2 ? 255 : 0;
            colour.rgbBlue = x < width / 2 ? 0 : 255;
            FreeImage_SetPixelColor(bitmap.get(), unsigned(x), unsigned(y), &colour);
        }
    }
    std::unique_ptr<FIMEMORY, CloseMemory> memory(FreeImage_OpenMemory());
    // The JPEG is encoded into memory first, so that an APP1 segment can be spliced in after its
    // start marker before the file is written.
    if (!FreeImage_SaveToMemory(FIF_JPEG, bitmap.get(), memory.get(), JPEG_QUALITYSUPERB))
        return false;
    BYTE* bytes = nullptr;
    DWORD size = 0;
    // A result shorter than 2 bytes cannot even hold the start-of-image marker.
    if (!FreeImage_AcquireMemory(memory.get(), &bytes, &size) || size < 2)
        return false;

    const std::string file =
        withExifSegment(std::string(reinterpret_cast<const char*>(bytes), size), exifOrientationBlock(6));

    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // fclose is checked as well, since buffered data may fail to reach the file only when it is
    // closed.
    return std::fclose(out) == 0 && written;
}

bool writeImageWithProfile(const std::string& path, int format, const std::vector<unsigned char>& profile)
{
    Bitmap bitmap(FreeImage_Allocate(8, 8, 24));
    if (!bitmap)
        return false;
    fillMarker8(bitmap.get(), 8, 8, false);
    // A copy is made because FreeImage_CreateICCProfile takes a non-const pointer.
    std::vector<unsigned char> copy = profile;
    if (!FreeImage_CreateICCProfile(bitmap.get(), copy.data(), long(copy.size())))
        return false;
    return FreeImage_Save(FREE_IMAGE_FORMAT(format), bitmap.get(), path.c_str(), 0);
}


std::vector<unsigned char> exifOrientationBlock(int orientation, bool bigEndian)
{
    // A TIFF header with the directory at 8, one entry: Orientation (0x0112),
    // SHORT, count 1, then no next directory.
    const auto o = static_cast<unsigned char>(orientation);
    // Each layout is 26 bytes: an 8-byte header, a 2-byte entry count, a 12-byte entry (tag, type
    // 3, count 1, 4-byte value) and a 4-byte zero next-directory offset. The SHORT sits in the
    // first two value bytes, so o comes second in big-endian order and first in little-endian
    // order.
    if (bigEndian)
        return {'M', 'M', 0, 0x2A, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, o, 0, 0, 0, 0, 0, 0};
    return {'I', 'I', 0x2A, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, o, 0, 0, 0, 0, 0, 0, 0};
}

std::string withExifSegment(const std::string& jpeg, const std::vector<unsigned char>& exif)
{
    // APP1: marker, length (itself, the identifier and the block), "Exif\0\0".
    const size_t length = 2 + 6 + exif.size();
    std::string segment = {char(0xFF), char(0xE1), char(length >> 8), char(length & 0xFF), 'E', 'x', 'i', 'f', 0, 0};
    segment.append(reinterpret_cast<const char*>(exif.data()), exif.size());
    // The first two bytes are the SOI marker, so the segment becomes the file's first segment.
    return jpeg.size() < 2 ? jpeg : jpeg.substr(0, 2) + segment + jpeg.substr(2); // after SOI
}

std::string withExifChunk(const std::string& png, const std::vector<unsigned char>& exif)
{
    // 8 signature bytes, then IHDR's 4-byte length, 4-byte type, 13 data bytes and 4-byte CRC,
    // which makes 33.
    constexpr size_t afterHeader = 8 + 25; // signature, IHDR
    unsigned char* chunk = nullptr;
    size_t size = 0;
    // lodepng_chunk_create fills in the length, type, data and CRC in a malloc'd buffer, which
    // std::free releases below.
    if (png.size() < afterHeader ||
        lodepng_chunk_create(&chunk, &size, unsigned(exif.size()), "eXIf", exif.data()) != 0)
        return png;
    std::string file = png.substr(0, afterHeader) + std::string(reinterpret_cast<const char*>(chunk), size) +
                       png.substr(afterHeader);
    std::free(chunk);
    return file;
}

std::string withIccpChunk(const std::string& png, const std::vector<unsigned char>& profile)
{
    constexpr size_t afterHeader = 8 + 25; // signature, IHDR
    // A name, its terminating zero, compression method 0 (zlib), the data.
    std::vector<unsigned char> data = {'i', 'c', 'c', 0, 0};
    std::vector<unsigned char> compressed;
    // The profile is zlib-compressed, as compression method 0 declares.
    if (png.size() < afterHeader || lodepng::compress(compressed, profile) != 0)
        return png;
    data.insert(data.end(), compressed.begin(), compressed.end());
    unsigned char* chunk = nullptr;
    size_t size = 0;
    if (lodepng_chunk_create(&chunk, &size, unsigned(data.size()), "iCCP", data.data()) != 0)
        return png;
    std::string file = png.substr(0, afterHeader) + std::string(reinterpret_cast<const char*>(chunk), size) +
                       png.substr(afterHeader);
    std::free(chunk);
    return file;
}

namespace {

std::string littleEndian(uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
    return out;
}

std::string riffChunk(const char* tag, const std::string& data)
{
    // A chunk is its four-character tag, the data size as 4 little-endian bytes, then the data.
    return std::string(tag, 4) + littleEndian(uint32_t(data.size()), 4) + data + (data.size() % 2 ? "\0" : "");
}

} // namespace

std::string withWebpExifChunk(const std::string& webp, const std::vector<unsigned char>& exif, int width, int height)
{
    constexpr size_t kHeader = 12; // "RIFF", size, "WEBP"
    // Only a file whose first chunk tag starts with "VP8" at byte 12 is rewritten; anything else
    // is returned as it came.
    if (webp.size() < kHeader + 4 || webp.compare(kHeader, 3, "VP8") != 0)
        return webp;
    // VP8X: flags (0x08: an EXIF chunk follows the image), three reserved
    // bytes, the canvas's width and height less one in 24 bits each.
    const std::string extended = std::string(1, char(0x08)) + std::string(3, '\0') +
                                 littleEndian(uint32_t(width - 1), 3) + littleEndian(uint32_t(height - 1), 3);
    const std::string body = "WEBP" + riffChunk("VP8X", extended) + webp.substr(kHeader) +
                             riffChunk("EXIF", std::string(exif.begin(), exif.end()));
    // The RIFF size counts everything after the size field, from "WEBP" to the end.
    return "RIFF" + littleEndian(uint32_t(body.size()), 4) + body;
}

float* newGradientPhoto(int width, int height)
{
    const size_t pixels = size_t(width) * size_t(height);
    // Pixel p gets p / pixels. For 2 x 2, the grey values are 0, 0.25, 0.5 and 0.75, followed by
    // the spare pixel of zeros.
    float* photo = new float[(pixels + 1) * 3];
    for (size_t p = 0; p < pixels; ++p)
        photo[p * 3] = photo[p * 3 + 1] = photo[p * 3 + 2] = float(p) / float(pixels);
    photo[pixels * 3] = photo[pixels * 3 + 1] = photo[pixels * 3 + 2] = 0.0f;
    return photo;
}

float* newHostPhoto(const std::vector<float>& rgb)
{
    // The trailing () value-initializes the buffer, so the three spare floats after the copy are
    // zero.
    float* photo = new float[rgb.size() + 3]();
    std::copy(rgb.begin(), rgb.end(), photo);
    return photo;
}

float* newPatternPhoto(int width, int height, int seed)
{
    const size_t samples = (size_t(width) * size_t(height) + 1) * 3;
    float* photo = new float[samples];
    for (size_t i = 0; i < samples; ++i)
        photo[i] = 0.1f + 0.8f * float((i + size_t(seed)) % 89) / 88.0f;
    return photo;
}

} // namespace engine_test
