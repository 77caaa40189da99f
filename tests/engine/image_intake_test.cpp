// Photo intake from files: formats, orientation, the ICC profile, failures.
#include "engine/FreeImageLibrary.h"
#include "engine/ImGuiToast.h"
#include "engine/ImageHandler.h"
#include "engine/PhotoEngine.h"
#include "tests/engine/test_images.h"
#include "tests/support/icc_profiles.h"
#include "tests/support/test_support.h"
#include "utils/debug_log.h"
#include "utils/settings_store.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using engine_test::FileKind;
using testing_support::TempDir;

namespace {

class ImageIntake : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine.standaloneMode = true;
        engine.productTitle = "Corvalle Mirevo";
        ImGui::RemoveAllNotifications();
    }
    void TearDown() override { ImGui::RemoveAllNotifications(); }

    const float* pixel(int x, int y) const
    {
        const image_template<float>& image = engine.imageHandler.image;
        return image.data + (int64_t(y) * image.width + x) * 3;
    }

    TempDir folder;
    PhotoEngine engine;
};

} // namespace

TEST_F(ImageIntake, ReadsEachFormatUprightAsRgbFloats)
{
    struct Case {
        const char* name;
        FileKind kind;
        float markerRed;
        float otherGreen;
    };
    const Case cases[] = {
        {"eight.png", FileKind::Png8, 1.0f, 1.0f},
        {"sixteen.png", FileKind::Png16, 1.0f, 32768.0f / 65535.0f},
        {"alpha.png", FileKind::PngRgba, 1.0f, 1.0f},
        {"eight.tif", FileKind::Tiff8, 1.0f, 1.0f},
        {"eight.bmp", FileKind::Bmp8, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file(c.name);
        ASSERT_TRUE(engine_test::writeMarkerImage(path, c.kind, 7, 5)) << c.name;
        ASSERT_TRUE(engine.LoadMainTextureFromFile(path)) << c.name;

        const image_template<float>& image = engine.imageHandler.image;
        EXPECT_EQ(image.shape(), "(7, 5, 3)") << c.name;
        EXPECT_EQ(engine.currentPath, path);
        EXPECT_NEAR(pixel(0, 0)[0], c.markerRed, 1e-6) << c.name << ": top-left is the marker";
        EXPECT_NEAR(pixel(0, 0)[1], 0.0f, 1e-6) << c.name;
        EXPECT_NEAR(pixel(6, 4)[0], 0.0f, 1e-6) << c.name;
        EXPECT_NEAR(pixel(6, 4)[1], c.otherGreen, 1e-6) << c.name;
        EXPECT_NEAR(pixel(0, 4)[1], c.otherGreen, 1e-6) << c.name << ": bottom-left is not the marker";
        EXPECT_EQ(engine.displayImage.shape(), "(7, 5, 4)");
        EXPECT_NE(engine.imageHandler.sourceBitmap, nullptr);
        EXPECT_FALSE(engine.errorFlag);
    }
}

namespace {

// The straight colour of the alpha test's pixel (x, y), 0 to 1, and its
// opacity, which falls across the picture and never reaches 0 (a colour
// multiplied by 0 is lost for good).
float straightColour(int x, int y, int channel)
{
    return float((37 * x + 71 * y + 113 * channel) % 256) / 255.0f;
}
float opacity(int x)
{
    return 1.0f - float(x) / 8.0f;
}

// An RGBA TIFF of 8 x 3 pixels with `bits` per sample (8, 16, or 32 as
// floats), its colours stored as they are (ExtraSamples 2) or multiplied by
// their alpha (ExtraSamples 1, associated alpha).
bool writeAlphaTiff(const std::string& path, int bits, bool associated)
{
    constexpr int width = 8, height = 3;
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(4));
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, uint16_t(bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    const uint16_t extra[] = {uint16_t(associated ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA)};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    const double full = bits == 32 ? 1.0 : double((1u << bits) - 1);
    std::vector<uint8_t> narrow(width * 4);
    std::vector<uint16_t> wide(width * 4);
    std::vector<float> floats(width * 4);
    bool written = true;
    for (int y = 0; y < height && written; ++y) {
        for (int x = 0; x < width; ++x) {
            const double alpha = bits == 32 ? opacity(x) : std::round(opacity(x) * full) / full;
            for (int c = 0; c < 4; ++c) {
                double value = c == 3 ? alpha : straightColour(x, y, c) * (associated ? alpha : 1.0);
                if (bits != 32)
                    value = std::round(value * full);
                const size_t i = size_t(4 * x + c);
                // Only into the row of this depth: a 16-bit level does not
                // fit the 8-bit one.
                if (bits == 8)
                    narrow[i] = uint8_t(value);
                else if (bits == 16)
                    wide[i] = uint16_t(value);
                else
                    floats[i] = float(value);
            }
        }
        void* row = bits == 8 ? static_cast<void*>(narrow.data())
                              : bits == 16 ? static_cast<void*>(wide.data()) : static_cast<void*>(floats.data());
        written = TIFFWriteScanline(tiff, row, uint32_t(y), 0) == 1;
    }
    TIFFClose(tiff);
    return written;
}

} // namespace

// A TIFF whose colours are stored multiplied by their alpha gives the photo
// the same colours as one that stores them as they are (the intake drops the
// alpha of either): a half-transparent area is not darkened.
TEST_F(ImageIntake, AssociatedAlphaTiffGivesTheColoursOfItsUnassociatedTwin)
{
    for (const int bits : {8, 16, 32}) {
        SCOPED_TRACE(testing::Message() << bits << " bits per sample");
        const std::string straight = folder.file("straight" + std::to_string(bits) + ".tif");
        const std::string associated = folder.file("associated" + std::to_string(bits) + ".tif");
        ASSERT_TRUE(writeAlphaTiff(straight, bits, false));
        ASSERT_TRUE(writeAlphaTiff(associated, bits, true));

        ASSERT_TRUE(engine.LoadMainTextureFromFile(straight)) << engine.intakeFailure;
        const image_template<float>& image = engine.imageHandler.image;
        ASSERT_EQ(image.shape(), "(8, 3, 3)");
        const std::vector<float> expected(image.data, image.data + image.pixelCount() * 3);
        ASSERT_TRUE(engine.LoadMainTextureFromFile(associated)) << engine.intakeFailure;
        ASSERT_EQ(image.shape(), "(8, 3, 3)");
        // The RGBA read (thumbnails, textures) keeps the alpha beside the
        // same straight colours.
        image_template<float> rgba;
        // Its buffer is the caller's to release.
        const struct Released {
            image_template<float>& image;
            ~Released() { image.release(); }
        } released{rgba};
        ASSERT_TRUE(engine.LoadFloatTextureDataFromFile(associated, rgba, false));
        ASSERT_EQ(rgba.shape(), "(8, 3, 4)");

        const double full = bits == 32 ? 0.0 : double((1u << bits) - 1);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 8; ++x) {
                // Multiplied and rounded to a level, a colour comes back
                // within half a level divided by the alpha, and a level.
                const double tolerance = bits == 32 ? 1e-5 : (0.5 / (opacity(x) * full) + 1.0 / full);
                const float* loaded = pixel(x, y);
                const float* texture = rgba.data + (y * 8 + x) * 4;
                for (int c = 0; c < 3; ++c) {
                    EXPECT_NEAR(loaded[c], expected[size_t((y * 8 + x) * 3 + c)], tolerance)
                        << "pixel (" << x << ", " << y << ") channel " << c;
                    EXPECT_NEAR(texture[c], expected[size_t((y * 8 + x) * 3 + c)], tolerance)
                        << "texture pixel (" << x << ", " << y << ") channel " << c;
                }
                EXPECT_NEAR(texture[3], opacity(x), bits == 32 ? 1e-6 : 0.5 / full + 1e-6);
            }
        engine.ClearImageData();
    }
}

TEST_F(ImageIntake, JpegWithExifOrientation6ArrivesUpright)
{
    const std::string path = folder.file("turned.jpg");
    ASSERT_TRUE(engine_test::writeRotatedJpeg(path, 32, 16));
    ASSERT_TRUE(engine.LoadMainTextureFromFile(path));

    // Stored 32 x 16, left half red; turned clockwise it is 16 x 32, top half red.
    const image_template<float>& image = engine.imageHandler.image;
    ASSERT_EQ(image.width, 16);
    ASSERT_EQ(image.height, 32);
    EXPECT_GT(pixel(8, 4)[0], 0.8f);
    EXPECT_LT(pixel(8, 4)[2], 0.2f);
    EXPECT_LT(pixel(8, 27)[0], 0.2f);
    EXPECT_GT(pixel(8, 27)[2], 0.8f);
}

TEST_F(ImageIntake, AJpegTurnedUprightKeepsItsProfile)
{
    // Turning a JPEG upright makes a new bitmap, and the profile must not
    // stay behind with the old one.
    const std::vector<unsigned char> srgb = testing_support::srgbProfileBytes();
    const std::string plain = folder.file("turned.jpg");
    const std::string path = folder.file("turned-profiled.jpg");
    ASSERT_TRUE(engine_test::writeRotatedJpeg(plain, 32, 16));
    {
        FreeImageBitmap stored(FreeImage_Load(FIF_JPEG, plain.c_str(), 0));
        ASSERT_NE(stored, nullptr);
        std::vector<unsigned char> bytes = srgb;
        ASSERT_NE(FreeImage_CreateICCProfile(stored.get(), bytes.data(), long(bytes.size())), nullptr);
        ASSERT_TRUE(FreeImage_Save(FIF_JPEG, stored.get(), path.c_str(), JPEG_QUALITYSUPERB));
        FreeImageBitmap check(FreeImage_Load(FIF_JPEG, path.c_str(), 0));
        ASSERT_NE(check, nullptr);
        ASSERT_EQ(FreeImage_GetICCProfile(check.get())->size, long(srgb.size())) << "the file carries the profile";
        FITAG* orientation = nullptr;
        ASSERT_TRUE(FreeImage_GetMetadata(FIMD_EXIF_MAIN, check.get(), "Orientation", &orientation));
        ASSERT_EQ(*static_cast<const WORD*>(FreeImage_GetTagValue(orientation)), 6) << "and the turn";
    }

    ASSERT_TRUE(engine.LoadMainTextureFromFile(path));
    EXPECT_EQ(engine.imageHandler.image.width, 16) << "turned upright";
    ASSERT_EQ(engine.imageHandler.iccSize, srgb.size());
    EXPECT_EQ(std::memcmp(engine.imageHandler.iccData.get(), srgb.data(), srgb.size()), 0);
}

TEST_F(ImageIntake, APngKeepsItsProfile)
{
    const std::vector<unsigned char> srgb = testing_support::srgbProfileBytes();
    const std::string path = folder.file("profiled.png");
    ASSERT_TRUE(engine_test::writeImageWithProfile(path, FIF_PNG, srgb));
    ASSERT_TRUE(engine.LoadMainTextureFromFile(path));
    ASSERT_EQ(engine.imageHandler.iccSize, srgb.size());
    EXPECT_EQ(std::memcmp(engine.imageHandler.iccData.get(), srgb.data(), srgb.size()), 0);
}

TEST_F(ImageIntake, UnreadableFilesFailAndShowTheirPath)
{
    const std::string garbage = folder.file("notes.xyz");
    testing_support::writeFile(garbage, "not an image at all");
    const std::string truncated = folder.file("broken.png");
    testing_support::writeFile(truncated, std::string("\x89PNG\r\n\x1a\n", 8));

    for (const std::string& path : {garbage, truncated, folder.file("missing.png")}) {
        EXPECT_FALSE(engine.LoadMainTextureFromFile(path)) << path;
        EXPECT_EQ(engine.imageHandler.image.data, nullptr) << path;
        EXPECT_TRUE(engine.currentPath.empty());
    }

    // The toast says why, as the list's summary and the command line do.
    const std::pair<std::string, std::string> toastCases[] = {
        {garbage, "it is not in an image format that can be read"},
        {truncated, "it could not be read as PNG (Read error: invalid or corrupted PNG file)"},
        {folder.file("missing.png"), "No such file or directory"},
    };
    for (const auto& [path, reason] : toastCases) {
        SCOPED_TRACE(path);
        ImGui::RemoveAllNotifications();
        engine.LoadMainImage({path});
        const std::vector<ImGuiToast> toasts = ImGui::NotificationsSnapshot();
        ASSERT_EQ(toasts.size(), 1u);
        EXPECT_EQ(std::string(toasts[0].content), "Failed to load image " + path + " (" + reason + ")");
        EXPECT_EQ(std::string(toasts[0].title), "Corvalle Mirevo Error");
        EXPECT_EQ(toasts[0].dismissTime, 36000000);
    }

    // A path of 4090 bytes: the toast was cut at what it holds, within the
    // folders, and said neither the file's name nor why. The path is now
    // shortened in the middle.
    std::string deep = folder.path();
    while (deep.size() < 3650)
        deep += "/" + std::string(200, 'd');
    deep += "/" + std::string(3850 - deep.size() - 1, 'e');
    const std::string name = std::string(4090 - deep.size() - 1 - 4, 'p') + ".png";
    ImGui::RemoveAllNotifications();
    engine.LoadMainImage({deep + "/" + name});
    const std::vector<ImGuiToast> toasts = ImGui::NotificationsSnapshot();
    ASSERT_EQ(toasts.size(), 1u);
    const std::string content = toasts[0].content;
    EXPECT_EQ(content.rfind("Failed to load image " + folder.path() + "/ddd", 0), 0u) << content;
    const std::string ending = name.substr(name.size() - 100) + " (No such file or directory)";
    ASSERT_GT(content.size(), ending.size());
    EXPECT_EQ(content.substr(content.size() - ending.size()), ending) << content;
}

TEST_F(ImageIntake, HostedModeReadsNoFiles)
{
    const std::string path = folder.file("photo.png");
    ASSERT_TRUE(engine_test::writeMarkerImage(path, FileKind::Png8, 4, 4));
    engine.standaloneMode = false;
    EXPECT_FALSE(engine.LoadMainTextureFromFile(path));
    EXPECT_EQ(engine.imageHandler.image.data, nullptr);
    EXPECT_TRUE(engine.currentPath.empty());
    EXPECT_FALSE(engine.errorFlag);
}

TEST_F(ImageIntake, ALaterFileReplacesTheEarlierPhoto)
{
    const std::string first = folder.file("first.png");
    const std::string second = folder.file("second.tif");
    ASSERT_TRUE(engine_test::writeMarkerImage(first, FileKind::Png8, 6, 6));
    ASSERT_TRUE(engine_test::writeMarkerImage(second, FileKind::Tiff8, 3, 2));
    ASSERT_TRUE(engine.LoadMainTextureFromFile(first));
    engine.LoadImageFromFile(second);
    EXPECT_EQ(engine.imageHandler.image.shape(), "(3, 2, 3)");
    EXPECT_EQ(engine.currentPath, second);
    EXPECT_EQ(engine.displayImage.shape(), "(3, 2, 4)");
}

TEST_F(ImageIntake, OnlyAValidEmbeddedProfileIsKept)
{
    const std::vector<unsigned char> srgb = testing_support::srgbProfileBytes();
    const std::vector<unsigned char> garbage(512, 0x5A);
    const std::string valid = folder.file("srgb.jpg");
    const std::string invalid = folder.file("garbage.tif");
    ASSERT_TRUE(engine_test::writeImageWithProfile(valid, FIF_JPEG, srgb));
    ASSERT_TRUE(engine_test::writeImageWithProfile(invalid, FIF_TIFF, garbage));
    {
        // The file really carries the invalid profile, or this test shows nothing.
        FreeImageBitmap check(FreeImage_Load(FIF_TIFF, invalid.c_str(), 0));
        ASSERT_NE(check, nullptr);
        ASSERT_EQ(FreeImage_GetICCProfile(check.get())->size, long(garbage.size()));
    }

    ASSERT_TRUE(engine.LoadMainTextureFromFile(valid));
    ImageHandler& handler = engine.imageHandler;
    ASSERT_EQ(handler.iccSize, srgb.size());
    EXPECT_EQ(std::memcmp(handler.iccData.get(), srgb.data(), srgb.size()), 0);
    EXPECT_TRUE(engine.IsICCChanged());
    // While an image list is active the change waits.
    engine.batchState = 2;
    EXPECT_FALSE(engine.IsICCChanged());
    engine.batchState = 0;

    // The renderer takes the change once.
    unsigned char* copy = nullptr;
    unsigned int size = 0;
    handler.GetICC(&copy, &size);
    ASSERT_EQ(size, srgb.size());
    EXPECT_EQ(std::memcmp(copy, srgb.data(), size), 0);
    EXPECT_FALSE(engine.IsICCChanged());
    delete[] copy;

    // An invalid profile loads the photo, keeps no bytes anywhere, raises no error.
    ASSERT_TRUE(engine.LoadMainTextureFromFile(invalid));
    EXPECT_EQ(handler.iccData, nullptr);
    EXPECT_EQ(handler.iccSize, 0u);
    EXPECT_FALSE(engine.errorFlag);
    EXPECT_EQ(FreeImage_GetICCProfile(handler.sourceBitmap.get())->size, 0);
    copy = nullptr;
    handler.GetICC(&copy, &size);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(size, 0u);
}

// With the debug log on, bytes handed in leave a line saying what became of
// them; none leave nothing.
TEST(ImageHandlerProfile, HostProfilesAreCheckedBeforeTheyAreKept)
{
    FreeImageLibrary::acquire();
    setToReg("AILayers", "logging", "1");
    const std::string log = tempLogPath("ailayers.log");
    const std::vector<unsigned char> srgb = testing_support::srgbProfileBytes();
    // A profile names itself; a line break in the name must not start a
    // line of the log that the profile wrote.
    std::vector<unsigned char> named = testing_support::srgbProfileBytesDescribedAs("Studio\n2026-1-1 0:0:0 forged");
    std::vector<unsigned char> garbage(300, 0x11);
    // The pixels are RGB once loaded, whatever the file held.
    std::vector<unsigned char> grey = testing_support::greyProfileBytes();
    // Little CMS opens it, but it is cut short of the length it gives.
    std::vector<unsigned char> truncated =
        testing_support::damagedSrgbProfileBytes(testing_support::IccDamage::Truncated);
    struct Case {
        const char* name;
        void* data;
        unsigned size;
        bool kept;
        std::string logged;
    };
    const Case cases[] = {
        {"valid", const_cast<unsigned char*>(srgb.data()), unsigned(srgb.size()), true,
         "ICC profile kept: \"sRGB built-in\", " + std::to_string(srgb.size()) + " bytes"},
        {"valid, named with a line break", named.data(), unsigned(named.size()), true,
         "ICC profile kept: \"Studio?2026-1-1 0:0:0 forged\", " + std::to_string(named.size()) + " bytes"},
        {"garbage", garbage.data(), unsigned(garbage.size()), false,
         "ICC profile refused: 300 bytes that are not a valid profile; sRGB assumed"},
        {"grey", grey.data(), unsigned(grey.size()), false,
         "ICC profile refused: \"gray built-in\", " + std::to_string(grey.size()) +
             " bytes, is not an RGB profile; sRGB assumed"},
        {"truncated", truncated.data(), unsigned(truncated.size()), false,
         "ICC profile refused: \"\", " + std::to_string(truncated.size()) + " bytes, its header gives " +
             std::to_string(srgb.size()) + " bytes; sRGB assumed"},
        {"truncated header", const_cast<unsigned char*>(srgb.data()), 20, false,
         "ICC profile refused: 20 bytes that are not a valid profile; sRGB assumed"},
        {"none", nullptr, 0, false, ""},
        {"null with a size", nullptr, 100, false, ""},
    };
    for (const Case& c : cases) {
        const size_t logBefore = testing_support::readFile(log).size();
        ImageHandler handler;
        bool error = false;
        std::string message;
        // A kept profile from before must not survive a refused one.
        handler.SaveICC(const_cast<unsigned char*>(srgb.data()), unsigned(srgb.size()));
        handler.iccChanged = false;

        handler.LoadICCProfile(c.data, c.size, nullptr, error, message);
        EXPECT_FALSE(error) << c.name;
        EXPECT_TRUE(message.empty()) << c.name;
        EXPECT_EQ(handler.iccData != nullptr, c.kept) << c.name;
        EXPECT_EQ(handler.iccSize, c.kept ? c.size : 0u) << c.name;
        EXPECT_TRUE(handler.iccChanged) << c.name;
        const std::string logged = testing_support::readFile(log).substr(logBefore);
        if (c.logged.empty())
            EXPECT_EQ(logged, "") << c.name;
        else
            EXPECT_EQ(logged.substr(logged.find(' ', logged.find(' ') + 1) + 1), c.logged + "\n\n") << c.name;

        // Handing back the kept buffer changes nothing.
        if (c.kept) {
            handler.iccChanged = false;
            handler.LoadICCProfile(handler.iccData.get(), handler.iccSize, nullptr, error, message);
            EXPECT_FALSE(handler.iccChanged) << c.name;
            EXPECT_EQ(handler.iccSize, c.size) << c.name;
        }
    }
    FreeImageLibrary::release();
}
