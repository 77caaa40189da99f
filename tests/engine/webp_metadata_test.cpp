// The orientation read from a WebP's own EXIF chunk, which FreeImage's WebP
// loader decodes only in a JPEG segment's form; the walk over the RIFF chunks
// must stop at any size that does not fit.
#include "engine/WebpMetadata.h"
#include "tests/engine/test_images.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using testing_support::TempDir;

namespace {

std::string littleEndian32(uint32_t value)
{
    return {char(value & 0xFF), char((value >> 8) & 0xFF), char((value >> 16) & 0xFF), char(value >> 24)};
}

// A chunk as stored: tag, the size it states, its data padded to even.
std::string chunk(const char* tag, const std::string& data, uint32_t statedSize)
{
    return std::string(tag, 4) + littleEndian32(statedSize) + data + (data.size() % 2 ? std::string(1, '\0') : "");
}

std::string chunk(const char* tag, const std::string& data)
{
    return chunk(tag, data, uint32_t(data.size()));
}

// The RIFF container around `chunks`, stating `extra` bytes more than it holds.
std::string riff(const std::string& chunks, int64_t extra = 0)
{
    return "RIFF" + littleEndian32(uint32_t(int64_t(4 + chunks.size()) + extra)) + "WEBP" + chunks;
}

std::string exif(int orientation, bool bigEndian = false)
{
    const std::vector<unsigned char> block = engine_test::exifOrientationBlock(orientation, bigEndian);
    return std::string(block.begin(), block.end());
}

int orientationOf(const std::string& path)
{
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    return file ? webpExifOrientation(file.get()) : -1;
}

TEST(WebpMetadata, TheOrientationOfTheExifChunkOrNothing)
{
    TempDir folder;
    // Stands for the image data; the walk never decodes it.
    const std::string image = chunk("VP8L", std::string(25, 'x'));
    const std::string six = chunk("EXIF", exif(6));
    struct Case {
        const char* name;
        std::string bytes;
        int orientation;
    };
    const Case cases[] = {
        {"six.webp", riff(image + six), 6},
        {"motorola.webp", riff(image + chunk("EXIF", exif(8, true))), 8},
        {"jpeg-header.webp", riff(image + chunk("EXIF", std::string("Exif\0\0", 6) + exif(3))), 3},
        {"after-odd-chunk.webp", riff(chunk("ICCP", std::string(7, 'p')) + image + six), 6},
        {"nine.webp", riff(image + chunk("EXIF", exif(9))), 0},
        {"none.webp", riff(image), 0},
        {"huge-exif.webp", riff(image + chunk("EXIF", exif(6), 0x7FFFFFFF)), 0},
        {"chunk-past-container.webp", riff(image + six, -4), 0},
        {"huge-chunk-before.webp", riff(chunk("ICCP", "", 0xFFFFFFFF) + six), 0},
        {"cut.webp", riff(image + six).substr(0, 12 + image.size() + 12), 0},
        {"not-riff.webp", "RIFX" + riff(image + six).substr(4), 0},
        {"header-only.webp", riff("").substr(0, 10), 0},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file(c.name);
        testing_support::writeFile(path, c.bytes);
        EXPECT_EQ(orientationOf(path), c.orientation) << c.name;
    }
}

} // namespace
