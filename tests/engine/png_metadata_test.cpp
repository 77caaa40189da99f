// The ICC profile and the orientation read from a PNG's own chunks, which
// FreeImage's PNG loader does not hand back.
#include "engine/FreeImageLibrary.h"
#include "engine/PngMetadata.h"
#include "tests/engine/test_images.h"
#include "tests/support/icc_profiles.h"
#include "tests/support/test_support.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using testing_support::TempDir;

namespace {

// A missing file yields a one-byte vector, which matches neither the expected profile nor an empty
// result, so the case fails.
std::vector<unsigned char> profileOf(const std::string& path)
{
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    return file ? pngIccProfile(file.get()) : std::vector<unsigned char>{1}; // a missing file must not pass
}

// -1 marks a file that could not be opened, apart from 0, which pngExifOrientation returns when it
// finds no orientation.
int orientationOf(const std::string& path)
{
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    return file ? pngExifOrientation(file.get()) : -1;
}

TEST(PngMetadata, TheProfileOfTheIccpChunkOrNothing)
{
    // The library must be acquired before FreeImage writes the test images.
    FreeImageLibrary::acquire();
    TempDir folder;
    const std::vector<unsigned char> srgb = testing_support::srgbProfileBytes();
    const std::string profiled = folder.file("profiled.png");
    ASSERT_TRUE(engine_test::writeImageWithProfile(profiled, FIF_PNG, srgb));
    const std::string bytes = testing_support::readFile(profiled);
    // Position of the chunk's type; its 4-byte length sits just before it and its data starts 4
    // bytes after it.
    const size_t chunk = bytes.find("iCCP");
    ASSERT_NE(chunk, std::string::npos) << "FreeImage writes the profile into the PNG";
    const size_t data = chunk + 4;

    const std::string plain = folder.file("plain.png");
    ASSERT_TRUE(engine_test::writeMarkerImage(plain, engine_test::FileKind::Png8, 8, 8));
    const std::string jpeg = folder.file("profiled.jpg");
    ASSERT_TRUE(engine_test::writeImageWithProfile(jpeg, FIF_JPEG, srgb));

    std::string damaged = bytes; // the compressed profile no longer matches its checksum
    // The flipped byte lies one eighth of the way from the chunk's data to the end of the file.
    damaged[data + (bytes.size() - data) / 8] ^= 0x55;
    std::string huge = bytes; // a chunk that says it is 2 GB long
    // Overwrites the 4 length bytes in front of the type.
    huge.replace(chunk - 4, 4, std::string("\x7f\xff\xff\xff", 4));
    // Damaged, truncated 20 bytes into the data, oversized, and signature-only files must each
    // give an empty profile.
    const std::pair<const char*, std::string> unreadable[] = {
        {"damaged.png", damaged},
        {"cut.png", bytes.substr(0, data + 20)},
        {"huge.png", huge},
        {"signature.png", bytes.substr(0, 8)},
    };
    EXPECT_EQ(profileOf(profiled), srgb);
    EXPECT_TRUE(profileOf(plain).empty());
    // A JPEG carrying a profile gives nothing: only a PNG's iCCP chunk is read.
    EXPECT_TRUE(profileOf(jpeg).empty());
    for (const auto& [name, content] : unreadable) {
        const std::string path = folder.file(name);
        testing_support::writeFile(path, content);
        EXPECT_TRUE(profileOf(path).empty()) << name;
    }
}

TEST(PngMetadata, TheOrientationOfTheExifChunkOrNothing)
{
    FreeImageLibrary::acquire();
    TempDir folder;
    const std::string plain = folder.file("plain.png");
    ASSERT_TRUE(engine_test::writeMarkerImage(plain, engine_test::FileKind::Png8, 8, 8));
    const std::string png = testing_support::readFile(plain);

    std::string damaged = engine_test::withExifChunk(png, engine_test::exifOrientationBlock(6));
    damaged[damaged.find("eXIf") + 4 + 18] ^= 0x01; // the tag's value, under an unchanged checksum
    std::vector<unsigned char> cut = engine_test::exifOrientationBlock(6);
    // Sixteen bytes keep the block's start but cut its directory entry short.
    cut.resize(16); // the directory's entry ends early
    struct Case {
        const char* name;
        std::string bytes;
        int orientation;
    };
    // Orientations 6, 8 in big-endian order and 1 come back as written; 9, outside Exif's range of
    // 1 to 8, and the damaged, cut and chunkless files give 0.
    const Case cases[] = {
        {"six.png", engine_test::withExifChunk(png, engine_test::exifOrientationBlock(6)), 6},
        {"eight-motorola.png", engine_test::withExifChunk(png, engine_test::exifOrientationBlock(8, true)), 8},
        {"one.png", engine_test::withExifChunk(png, engine_test::exifOrientationBlock(1)), 1},
        {"nine.png", engine_test::withExifChunk(png, engine_test::exifOrientationBlock(9)), 0},
        {"damaged.png", damaged, 0},
        {"cut.png", engine_test::withExifChunk(png, cut), 0},
        {"none.png", png, 0},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file(c.name);
        testing_support::writeFile(path, c.bytes);
        EXPECT_EQ(orientationOf(path), c.orientation) << c.name;
    }
}

} // namespace
