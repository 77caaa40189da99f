// engine_probe as a headless program saving a retouched photo: the built
// program with the bundle's networks, one run writing a JPEG, a PNG and a
// 16-bit TIFF from a camera JPEG with EXIF data and an ICC profile.
#include "tests/support/icc_profiles.h"
#include "tests/support/oriented_view.h"
#include "tests/support/test_support.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <lodepng.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::fileExists;
using testing_support::shownLayout;
using testing_support::TempDir;

using RunResult = testing_support::ProgramRun;

RunResult run(const std::vector<std::string>& arguments)
{
    return testing_support::runProgram(arguments);
}

struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

struct TagDeleter {
    void operator()(FITAG* tag) const { FreeImage_DeleteTag(tag); }
};

// The file as it is stored: no rotation on load.
Bitmap loadStored(const std::string& path)
{
    return Bitmap(FreeImage_Load(FreeImage_GetFileType(path.c_str(), 0), path.c_str(), 0));
}

std::vector<unsigned char> profileOf(FIBITMAP* bitmap)
{
    const FIICCPROFILE* icc = FreeImage_GetICCProfile(bitmap);
    if (!icc || !icc->data || icc->size <= 0)
        return {};
    const auto* bytes = static_cast<const unsigned char*>(icc->data);
    return std::vector<unsigned char>(bytes, bytes + icc->size);
}

// FreeImage's PNG reader drops the iCCP chunk; lodepng reads it.
std::vector<unsigned char> pngProfile(const std::string& path)
{
    std::vector<unsigned char> file;
    std::vector<unsigned char> pixels;
    unsigned width = 0, height = 0;
    lodepng::State state;
    if (lodepng::load_file(file, path) != 0 || lodepng::decode(pixels, width, height, state, file) != 0 ||
        !state.info_png.iccp_defined)
        return {};
    return std::vector<unsigned char>(state.info_png.iccp_profile,
                                      state.info_png.iccp_profile + state.info_png.iccp_profile_size);
}

std::string exifText(FIBITMAP* bitmap, const char* key)
{
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, key, &tag) || !tag || FreeImage_GetTagType(tag) != FIDT_ASCII)
        return "<none>";
    return static_cast<const char*>(FreeImage_GetTagValue(tag));
}

// 0 when the file states no orientation.
int exifOrientation(FIBITMAP* bitmap)
{
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, "Orientation", &tag) || !tag)
        return 0;
    return *static_cast<const WORD*>(FreeImage_GetTagValue(tag));
}

// The camera photo, as a viewer shows it: 64 x 96, quadrants warm red and
// green at the top, blue and a light skin tone at the bottom. Quadrant edges
// fall on JPEG block edges, so the colours survive compression, and every
// turn or mirror of it looks different.
constexpr int kShownWidth = 64;
constexpr int kShownHeight = 96;
const char* const kShownLayout = "RG/BW";
const char* const kCameraMake = "Corvalle Test Camera";

RGBQUAD shownColour(int x, int y)
{
    const bool top = y < kShownHeight / 2;
    const bool left = x < kShownWidth / 2;
    RGBQUAD colour{};
    if (top && left) {
        colour.rgbRed = 210, colour.rgbGreen = 60, colour.rgbBlue = 50;
    } else if (top) {
        colour.rgbRed = 50, colour.rgbGreen = 190, colour.rgbBlue = 70;
    } else if (left) {
        colour.rgbRed = 40, colour.rgbGreen = 70, colour.rgbBlue = 200;
    } else {
        colour.rgbRed = 235, colour.rgbGreen = 205, colour.rgbBlue = 185;
    }
    return colour;
}

std::string uprightLayout()
{
    return std::string(kShownLayout) + " " + std::to_string(kShownWidth) + "x" + std::to_string(kShownHeight);
}

// The raw EXIF block FreeImage's JPEG writer puts into APP1: "Exif", a
// little-endian TIFF header and IFD0 with Make and Orientation 6 (the camera
// was turned: the stored pixels are shown turned a quarter clockwise).
std::vector<unsigned char> exifBlock()
{
    std::vector<unsigned char> block = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0};
    auto u16 = [&](unsigned value) {
        block.push_back(static_cast<unsigned char>(value & 0xFF));
        block.push_back(static_cast<unsigned char>(value >> 8));
    };
    auto u32 = [&](unsigned value) {
        for (int i = 0; i < 4; ++i)
            block.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xFF));
    };
    const unsigned makeLength = unsigned(std::strlen(kCameraMake)) + 1;
    const unsigned makeOffset = 8 + 2 + 2 * 12 + 4; // after the header and the IFD, from the TIFF header
    u16(2);
    u16(0x010F), u16(2), u32(makeLength), u32(makeOffset); // Make, ASCII
    u16(0x0112), u16(3), u32(1), u16(6), u16(0);           // Orientation, SHORT
    u32(0);                                                 // no next IFD
    block.insert(block.end(), kCameraMake, kCameraMake + makeLength);
    return block;
}

// The camera's JPEG: stored 96 x 64, EXIF orientation 6, the sRGB profile.
bool writeCameraJpeg(const std::string& path, const std::vector<unsigned char>& profile)
{
    const int width = kShownHeight, height = kShownWidth; // stored turned
    Bitmap stored(FreeImage_Allocate(width, height, 24));
    if (!stored)
        return false;
    for (int y = 0; y < kShownHeight; ++y) {
        for (int x = 0; x < kShownWidth; ++x) {
            // Shown (x, y) is stored at column y, row height - 1 - x from the
            // top: row x as FreeImage counts, from the bottom.
            RGBQUAD colour = shownColour(x, y);
            FreeImage_SetPixelColor(stored.get(), unsigned(y), unsigned(x), &colour);
        }
    }
    std::vector<unsigned char> exif = exifBlock();
    std::unique_ptr<FITAG, TagDeleter> tag(FreeImage_CreateTag());
    const DWORD exifSize = DWORD(exif.size());
    if (!tag || !FreeImage_SetTagKey(tag.get(), "ExifRaw") || !FreeImage_SetTagType(tag.get(), FIDT_BYTE) ||
        !FreeImage_SetTagLength(tag.get(), exifSize) || !FreeImage_SetTagCount(tag.get(), exifSize) ||
        !FreeImage_SetTagValue(tag.get(), exif.data()) ||
        !FreeImage_SetMetadata(FIMD_EXIF_RAW, stored.get(), "ExifRaw", tag.get()))
        return false;
    std::vector<unsigned char> bytes = profile;
    if (!FreeImage_CreateICCProfile(stored.get(), bytes.data(), long(bytes.size())))
        return false;
    return FreeImage_Save(FIF_JPEG, stored.get(), path.c_str(), JPEG_QUALITYSUPERB);
}

class EngineProbeRun : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(EngineProbeRun, TheTestCameraJpegCarriesItsTagAndProfile)
{
    // Guards the premise of the test below: the source is what a camera writes.
    const std::vector<unsigned char> profile = testing_support::srgbProfileBytes();
    const std::string source = dir.file("camera.jpg");
    ASSERT_TRUE(writeCameraJpeg(source, profile));
    const Bitmap stored = loadStored(source);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(exifText(stored.get(), "Make"), kCameraMake);
    EXPECT_EQ(exifOrientation(stored.get()), 6);
    EXPECT_EQ(profileOf(stored.get()), profile);
    EXPECT_EQ(shownLayout(stored.get(), 6), uprightLayout());
}

TEST_F(EngineProbeRun, OneRunSavesJpegPngAnd16BitTiffWithTheSourcesMetadata)
{
    const std::vector<unsigned char> profile = testing_support::srgbProfileBytes();
    const std::string source = dir.file("camera.jpg");
    ASSERT_TRUE(writeCameraJpeg(source, profile));

    const std::string stem = dir.file("camera_retouched");
    const RunResult result = run({ENGINE_PROBE_PATH, source, stem});
    ASSERT_EQ(result.status, 0) << result.output;
    for (const char* extension : {".jpg", ".png", ".tif"})
        EXPECT_NE(result.output.find("saved: " + stem + extension), std::string::npos) << result.output;

    // JPEG: the camera's stored orientation, its EXIF block with the tag, the
    // profile; a viewer applying the tag shows it upright.
    {
        const Bitmap saved = loadStored(stem + ".jpg");
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(FreeImage_GetFileType((stem + ".jpg").c_str(), 0), FIF_JPEG);
        EXPECT_EQ(FreeImage_GetBPP(saved.get()), 24u);
        EXPECT_EQ(FreeImage_GetWidth(saved.get()), unsigned(kShownHeight));
        EXPECT_EQ(FreeImage_GetHeight(saved.get()), unsigned(kShownWidth));
        EXPECT_EQ(exifText(saved.get(), "Make"), kCameraMake);
        EXPECT_EQ(exifOrientation(saved.get()), 6);
        EXPECT_EQ(profileOf(saved.get()), profile);
        EXPECT_EQ(shownLayout(saved.get(), 6), uprightLayout());
    }
    // PNG: 8 bits per channel (FreeImage's writer leaves out an alpha that is
    // 255 everywhere), upright pixels, the profile in its iCCP chunk (the
    // EXIF block has no place in FreeImage's PNG).
    {
        const Bitmap saved = loadStored(stem + ".png");
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(FreeImage_GetFileType((stem + ".png").c_str(), 0), FIF_PNG);
        EXPECT_EQ(FreeImage_GetImageType(saved.get()), FIT_BITMAP);
        EXPECT_TRUE(FreeImage_GetBPP(saved.get()) == 24u || FreeImage_GetBPP(saved.get()) == 32u)
            << FreeImage_GetBPP(saved.get());
        EXPECT_EQ(FreeImage_GetWidth(saved.get()), unsigned(kShownWidth));
        EXPECT_EQ(FreeImage_GetHeight(saved.get()), unsigned(kShownHeight));
        EXPECT_LE(exifOrientation(saved.get()), 1);
        EXPECT_EQ(pngProfile(stem + ".png"), profile);
        const Bitmap rgb(FreeImage_ConvertTo24Bits(saved.get()));
        EXPECT_EQ(shownLayout(rgb.get(), 1), uprightLayout());
    }
    // TIFF: 16 bits per channel, upright pixels (FreeImage's TIFF writer
    // states orientation 1 and writes no EXIF block), the profile.
    {
        const Bitmap saved = loadStored(stem + ".tif");
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(FreeImage_GetFileType((stem + ".tif").c_str(), 0), FIF_TIFF);
        EXPECT_EQ(FreeImage_GetImageType(saved.get()), FIT_RGB16);
        EXPECT_EQ(FreeImage_GetBPP(saved.get()), 48u);
        EXPECT_EQ(FreeImage_GetWidth(saved.get()), unsigned(kShownWidth));
        EXPECT_EQ(FreeImage_GetHeight(saved.get()), unsigned(kShownHeight));
        EXPECT_LE(exifOrientation(saved.get()), 1);
        EXPECT_EQ(profileOf(saved.get()), profile);
        const Bitmap rgb(FreeImage_ConvertTo24Bits(saved.get()));
        EXPECT_EQ(shownLayout(rgb.get(), 1), uprightLayout());
    }
    // The PNG and the TIFF hold the same output: 8-bit values and the top
    // bytes of the 16-bit ones differ by a rounding step at most.
    {
        const Bitmap png = loadStored(stem + ".png");
        const Bitmap tiff = loadStored(stem + ".tif");
        ASSERT_TRUE(png && tiff);
        const Bitmap png24(FreeImage_ConvertTo24Bits(png.get()));
        const Bitmap tiff24(FreeImage_ConvertTo24Bits(tiff.get()));
        ASSERT_TRUE(png24 && tiff24);
        int largest = 0;
        for (int y = 0; y < kShownHeight; ++y) {
            const BYTE* a = FreeImage_GetScanLine(png24.get(), y);
            const BYTE* b = FreeImage_GetScanLine(tiff24.get(), y);
            for (int i = 0; i < kShownWidth * 3; ++i)
                largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
        }
        EXPECT_LE(largest, 1);
    }
}

TEST_F(EngineProbeRun, AnOutputWithAnExtensionIsOneFile)
{
    const std::string source = dir.file("camera.jpg");
    ASSERT_TRUE(writeCameraJpeg(source, testing_support::srgbProfileBytes()));
    const RunResult result = run({ENGINE_PROBE_PATH, source, dir.file("one.tif")});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(fileExists(dir.file("one.tif")));
    for (const char* other : {"one.tif.jpg", "one.tif.png", "one.tif.tif", "one.jpg", "one.png"})
        EXPECT_FALSE(fileExists(dir.file(other))) << other;
}

} // namespace
