// The bitmap of a save (8 or 16 bits per channel by format) and the console
// progress bar.
#include "engine/FreeImageLibrary.h"
#include "engine/ImageHandler.h"
#include "engine/OutputBitmap.h"
#include "engine/PhotoEngine.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

// One output sample per pixel of the first row, in every channel; the second
// row is black, so a bitmap written upside down shows at once.
const std::vector<float> kSamples = {1.0f, 0.5f, 0.001f, kNaN, -0.3f, 1.7f, kInfinity, 0.0f};
const std::vector<int> kExpected8 = {255, 127, 0, 0, 0, 255, 255, 0};
// The 16-bit conversion rounds: 0.5 * 65535 = 32767.5 gives 32768 and 0.001 * 65535 = 65.535 gives
// 66, with the same clamping as the 8-bit one.
const std::vector<int> kExpected16 = {65535, 32768, 66, 0, 0, 65535, 65535, 0};

// FreeImage's format registry, as an engine holds it.
struct FreeImageUser {
    // Acquired in the constructor and released in the destructor, so each Prepared holds the
    // registry for exactly its own lifetime.
    FreeImageUser() { FreeImageLibrary::acquire(); }
    ~FreeImageUser() { FreeImageLibrary::release(); }
};

struct Prepared {
    FreeImageUser library;
    ImageHandler handler;
    // There is one pixel per sample, so the row is 8 pixels wide.
    int width = int(kSamples.size());
    int height = 2;

    bool prepare(const std::string& path, bool alpha)
    {
        handler.image.width = width;
        handler.image.height = height;
        handler.image.channels = 3;
        // The trailing `()` zero-fills the buffer, which makes the second row black and its alpha
        // 0.
        handler.outputData = new float[size_t(width) * size_t(height) * 4]();
        // Only the first row is filled, with each channel of pixel x, alpha included, set to
        // sample x.
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                handler.outputData[x * 4 + c] = kSamples[size_t(x)];
        return handler.PrepareDataForSaving(path, alpha);
    }
    // FreeImage scan line of the output's top row.
    const BYTE* topRow() const { return FreeImage_GetScanLine(handler.outputBitmap.get(), height - 1); }
    const BYTE* bottomRow() const { return FreeImage_GetScanLine(handler.outputBitmap.get(), 0); }
};

} // namespace

TEST(SaveBitmap, EightBitFormatsTruncateEachSample)
{
    struct Case {
        const char* path;
        bool alpha;
        unsigned bitsPerPixel;
        int format;
        // Only a PNG saved with alpha asked for takes its alpha from the output; 32-bit bitmaps
        // without it hold 255.
        bool alphaFromOutput;
    };
    const Case cases[] = {
        {"out.png", false, 32, FIF_PNG, false},
        {"out.png", true, 32, FIF_PNG, true},
        {"out.jpg", false, 24, FIF_JPEG, false},
        {"out.jpg", true, 24, FIF_JPEG, false},
        {"out.bmp", false, 24, FIF_BMP, false},
    };
    for (const Case& c : cases) {
        Prepared prepared;
        ASSERT_TRUE(prepared.prepare(c.path, c.alpha)) << c.path;
        FIBITMAP* bitmap = prepared.handler.outputBitmap.get();
        EXPECT_EQ(prepared.handler.saveFormat, c.format) << c.path;
        ASSERT_EQ(FreeImage_GetImageType(bitmap), FIT_BITMAP) << c.path;
        ASSERT_EQ(FreeImage_GetBPP(bitmap), c.bitsPerPixel) << c.path;
        // The step is bytes per pixel: 3 for a 24-bit bitmap, 4 for a 32-bit one.
        const unsigned step = c.bitsPerPixel / 8;
        for (int x = 0; x < prepared.width; ++x) {
            const BYTE* pixel = prepared.topRow() + x * step;
            const std::string where = std::string(c.path) + " sample " + std::to_string(kSamples[size_t(x)]);
            EXPECT_EQ(pixel[FI_RGBA_RED], kExpected8[size_t(x)]) << where;
            EXPECT_EQ(pixel[FI_RGBA_GREEN], kExpected8[size_t(x)]) << where;
            EXPECT_EQ(pixel[FI_RGBA_BLUE], kExpected8[size_t(x)]) << where;
            if (step == 4) {
                EXPECT_EQ(pixel[FI_RGBA_ALPHA], c.alphaFromOutput ? kExpected8[size_t(x)] : 255) << where;
            }
            // The bottom row must be black; if the bitmap were flipped, the first row's samples
            // would show here.
            EXPECT_EQ(prepared.bottomRow()[x * step + FI_RGBA_RED], 0) << where << ": bottom row";
        }
    }
}

TEST(SaveBitmap, TiffTakesSixteenBitsWithAlphaOnlyWhenAsked)
{
    for (bool alpha : {false, true}) {
        Prepared prepared;
        ASSERT_TRUE(prepared.prepare("out.tif", alpha));
        FIBITMAP* bitmap = prepared.handler.outputBitmap.get();
        EXPECT_EQ(prepared.handler.saveFormat, FIF_TIFF);
        ASSERT_EQ(FreeImage_GetImageType(bitmap), alpha ? FIT_RGBA16 : FIT_RGB16);
        // A 16-bit bitmap's scan line is read as WORDs, 3 or 4 of them per pixel.
        const auto* top = reinterpret_cast<const WORD*>(prepared.topRow());
        const auto* bottom = reinterpret_cast<const WORD*>(prepared.bottomRow());
        const int channels = alpha ? 4 : 3;
        for (int x = 0; x < prepared.width; ++x) {
            for (int c = 0; c < channels; ++c) {
                // Every channel, alpha included, holds the rounded 16-bit sample.
                EXPECT_EQ(top[x * channels + c], kExpected16[size_t(x)])
                    << "alpha " << alpha << " sample " << kSamples[size_t(x)] << " channel " << c;
                EXPECT_EQ(bottom[x * channels + c], 0);
            }
        }
    }
}

// Every sample read from a photo (as the reader gives it: v / 255 and
// v / 65535 in floats) is written back as it was.
TEST(SaveBitmap, EverySampleOfAPhotoComesBackAsItWas)
{
    // This goes through all 256 values and all 65536 values: each sample that comes from a file
    // has to survive the round trip unchanged.
    for (int v = 0; v <= 255; ++v)
        ASSERT_EQ(outputSampleTo8Bit(float(v) / 255.0f), v);
    for (int v = 0; v <= 65535; ++v)
        ASSERT_EQ(outputSampleTo16Bit(float(v) / 65535.0f), v);
}

TEST(SaveBitmap, NothingToConvertGivesNoBitmap)
{
    ImageHandler handler;
    handler.image.width = 4;
    handler.image.height = 4;
    // No outputData was set, so there is nothing to convert; the call fails and builds no bitmap.
    EXPECT_FALSE(handler.PrepareDataForSaving("out.png", false));
    EXPECT_EQ(handler.outputBitmap, nullptr);
}

TEST(ConsoleProgressBar, DrawsSeventyCharactersAndThePercentage)
{
    struct Case {
        float percent;
        std::string expected;
    };
    // The bar is 70 characters wide: at 50 percent it is 35 '=' and '>' followed by 34 spaces. At
    // 100 the '>' is gone, and NaN is drawn as 0. The closing '\r' leaves the cursor at the line
    // start, so the next draw overwrites the bar.
    const Case cases[] = {
        {0.0f, "[>" + std::string(69, ' ') + "] 0 %\r"},
        {50.0f, "[" + std::string(35, '=') + ">" + std::string(34, ' ') + "] 50 %\r"},
        {100.0f, "[" + std::string(70, '=') + "] 100 %\r"},
        {kNaN, "[>" + std::string(69, ' ') + "] 0 %\r"},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        ConsoleCallback(nullptr, c.percent);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.expected) << c.percent;
    }
}
