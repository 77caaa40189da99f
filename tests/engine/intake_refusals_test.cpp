// What the intake refuses or repairs: files that are not regular files,
// damaged JPEGs (their profile goes with them) and TIFFs, 16-bit grey whose 0
// is white, photos too large for the memory the process may use (judged from
// the header, before any pixel is decoded), integer samples FreeImage cannot
// take, samples that are not finite numbers; and the libraries' messages kept
// off the console.
#include "engine/FiniteSamples.h"
#include "engine/ImageLibraryMessages.h"
#include "engine/PhotoEngine.h"
#include "engine/PhotoMemory.h"
#include "tests/engine/test_images.h"
#include "tests/support/crafted_images.h"
#include "tests/support/icc_profiles.h"
#include "tests/support/test_support.h"
#include "utils/debug_log.h"
#include "utils/settings_store.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <functional>
#include <tiffio.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

class IntakeRefusals : public ::testing::Test {
protected:
    void SetUp() override { engine.standaloneMode = true; }

    // Loads `path` and expects a refusal whose reason holds `reason`, with
    // nothing of the file kept.
    void expectRefused(const std::string& path, const std::string& reason)
    {
        EXPECT_FALSE(engine.LoadMainTextureFromFile(path)) << path;
        EXPECT_NE(engine.intakeFailure.find(reason), std::string::npos) << path << ": " << engine.intakeFailure;
        EXPECT_EQ(engine.imageHandler.image.data, nullptr) << path;
        EXPECT_EQ(engine.imageHandler.sourceBitmap, nullptr) << path;
        EXPECT_EQ(engine.imageHandler.iccData, nullptr) << path;
        EXPECT_TRUE(engine.currentPath.empty()) << path;
    }

    TempDir folder;
    PhotoEngine engine;
};

int64_t peakResidentKib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

TEST_F(IntakeRefusals, OnlyRegularFilesAreReadAndNothingWaitsForAWriter)
{
    const std::string fifo = folder.file("fifo.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.file("folder.png").c_str(), 0700), 0);

    // Should the load wait for a writer after all, one comes after a minute
    // so the test fails instead of hanging.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool writerCame = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!finished.wait_for(lock, std::chrono::minutes(1), [&] { return done; })) {
            writerCame = true;
            // Without blocking: no reader waiting means no writer is needed.
            const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                close(fd);
        }
    });
    expectRefused(fifo, "not a regular file");
    expectRefused(folder.file("folder.png"), "folder");
    expectRefused("/dev/zero", "not a regular file");
    expectRefused(folder.file("missing.png"), "No such file or directory");
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    EXPECT_FALSE(writerCame) << "a load waited for a writer";
}

TEST_F(IntakeRefusals, ADamagedJpegIsRefusedAndTakesItsProfileWithIt)
{
    // A JPEG of noise, so its compressed data is most of the file and the
    // cuts below land in it, with a profile ahead of the data.
    std::vector<unsigned char> profile = testing_support::srgbProfileBytes();
    const std::string whole = folder.file("whole.jpg");
    {
        FreeImageBitmap bitmap(FreeImage_Allocate(160, 120, 24));
        ASSERT_NE(bitmap, nullptr);
        for (unsigned y = 0; y < 120; ++y) {
            BYTE* line = FreeImage_GetScanLine(bitmap.get(), int(y));
            for (unsigned x = 0; x < 160 * 3; ++x)
                line[x] = BYTE((x * 7919u + y * 104729u) >> 3);
        }
        ASSERT_NE(FreeImage_CreateICCProfile(bitmap.get(), profile.data(), long(profile.size())), nullptr);
        ASSERT_TRUE(FreeImage_Save(FIF_JPEG, bitmap.get(), whole.c_str(), JPEG_QUALITYSUPERB));
    }
    const std::string bytes = readFile(whole);
    ASSERT_GT(bytes.size(), 3 * profile.size());
    const std::string truncated = folder.file("truncated.jpg");
    writeFile(truncated, bytes.substr(0, bytes.size() * 2 / 3));
    std::string scrambled = bytes;
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
        scrambled[i] = char(i * 37);
    const std::string corrupt = folder.file("corrupt.jpg");
    writeFile(corrupt, scrambled);

    // The file loads whole, profile and all; its damaged copies do not, and
    // the profile read before the damage showed goes too.
    ASSERT_TRUE(engine.LoadMainTextureFromFile(whole));
    ASSERT_EQ(engine.imageHandler.iccSize, profile.size());
    engine.ClearImageData();
    expectRefused(truncated, "the file is damaged (Premature end of JPEG file)");
    EXPECT_EQ(engine.imageHandler.iccSize, 0u);
    expectRefused(corrupt, "the file is damaged (Corrupt JPEG data");
    EXPECT_FALSE(engine.errorFlag) << "a damaged file is a load failure, not an engine error";

    // libjpeg says only a decode's first warning: a miscounted profile
    // marker (one saying it is the first of two), read before any pixel,
    // is all that is heard of the file cut short after it.
    std::string miscounted = bytes.substr(0, bytes.size() * 2 / 3);
    const size_t identifier = miscounted.find(std::string("ICC_PROFILE", 12));
    ASSERT_NE(identifier, std::string::npos);
    miscounted[identifier + 13] = 2;
    const std::string cutAfterABadMarker = folder.file("cut-after-a-bad-marker.jpg");
    writeFile(cutAfterABadMarker, miscounted);
    expectRefused(cutAfterABadMarker, "the file is damaged (Corrupt JPEG data: bad ICC marker)");
}

// An uncompressed TIFF cut short decodes without failing: libtiff only says
// so, and the rows it could not read stay black.
TEST_F(IntakeRefusals, ATiffCutShortIsRefused)
{
    const std::string bytes = testing_support::rgbTiff(64, 48, true, false);
    const std::string whole = folder.file("whole.tif"), cut = folder.file("cut.tif");
    writeFile(whole, bytes);
    writeFile(cut, bytes.substr(0, bytes.size() / 2));
    ASSERT_TRUE(engine.LoadMainTextureFromFile(whole));
    engine.ClearImageData();
    expectRefused(cut, "the file is damaged (TIFFReadEncodedStrip: Read error");
    EXPECT_FALSE(engine.errorFlag) << "a damaged file is a load failure, not an engine error";
}

// An 8 x 2 TIFF of `samples` samples a pixel of `bits` bits, in one strip,
// its two rows `row`; `setFields` adds the tags that tell how to read them.
bool writeSmallTiff(const std::string& path, int samples, int bits, const void* row,
                    const std::function<void(TIFF*)>& setFields)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(8));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(2));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(2));
    setFields(tiff);
    bool written = true;
    for (uint32_t y = 0; y < 2 && written; ++y)
        written = TIFFWriteScanline(tiff, const_cast<void*>(row), y, 0) == 1;
    TIFFClose(tiff);
    return written;
}

// A grey TIFF of 8 x 2 pixels, dark on the left, of `bits` per sample,
// stored with 0 as black or as white.
bool writeGreyTiff(const std::string& path, int bits, bool zeroIsWhite)
{
    const int full = (1 << bits) - 1;
    std::vector<uint16_t> wide(8);
    std::vector<uint8_t> narrow(8);
    for (int x = 0; x < 8; ++x) {
        const int grey = full * x / 7; // 0 is black
        wide[size_t(x)] = uint16_t(zeroIsWhite ? full - grey : grey);
        narrow[size_t(x)] = uint8_t(zeroIsWhite ? full - grey : grey);
    }
    return writeSmallTiff(path, 1, bits, bits == 16 ? static_cast<const void*>(wide.data()) : narrow.data(),
                          [&](TIFF* tiff) {
                              TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                                           uint16_t(zeroIsWhite ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK));
                          });
}

// FreeImage honours "0 is white" for 8-bit grey (through its palette) but
// hands 16-bit grey back as stored, a negative.
TEST_F(IntakeRefusals, GreyTiffsAreReadDarkOnTheLeftWhicheverWayTheyStoreBlack)
{
    for (const int bits : {8, 16})
        for (const bool zeroIsWhite : {false, true}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, 0 is " << (zeroIsWhite ? "white" : "black"));
            const std::string path = folder.file("grey" + std::to_string(bits) + (zeroIsWhite ? "w" : "b") + ".tif");
            ASSERT_TRUE(writeGreyTiff(path, bits, zeroIsWhite));
            ASSERT_TRUE(engine.LoadMainTextureFromFile(path)) << engine.intakeFailure;
            const float* row = engine.imageHandler.image.data;
            EXPECT_NEAR(row[0], 0.0f, 1e-3f);
            EXPECT_NEAR(row[7 * 3], 1.0f, 1e-3f);
            engine.ClearImageData();
        }
}

// An 8 x 2 TIFF of `samples` integer samples a pixel, each of `bits` bits in
// `sampleFormat` (SAMPLEFORMAT_UINT or SAMPLEFORMAT_INT), mid-level.
bool writeIntegerTiff(const std::string& path, int samples, int bits, int sampleFormat)
{
    std::vector<unsigned char> row(size_t(8) * samples * bits / 8);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = (i + 1) % size_t(bits / 8) == 0 ? 0x40 : 0; // the high byte, little-endian
    return writeSmallTiff(path, samples, bits, row.data(), [&](TIFF* tiff) {
        TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, uint16_t(sampleFormat));
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB));
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    });
}

// FreeImage has no colour bitmap of these samples: its own words were
// "Memory allocation failed", or the photo came out with wrong colours.
TEST_F(IntakeRefusals, IntegerSamplesFreeImageCannotTakeAreRefusedByName)
{
    struct Case {
        int samples;
        int bits;
        int sampleFormat;
        const char* named;
    };
    const Case cases[] = {
        {3, 16, SAMPLEFORMAT_INT, "16-bit signed"},
        {3, 32, SAMPLEFORMAT_INT, "32-bit signed"},
        {3, 32, SAMPLEFORMAT_UINT, "32-bit unsigned"},
        {3, 8, SAMPLEFORMAT_INT, "8-bit signed"},
        {1, 16, SAMPLEFORMAT_INT, "16-bit signed"},
        {1, 32, SAMPLEFORMAT_UINT, "32-bit unsigned"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples of " << c.named);
        const std::string path = folder.file("integer.tif");
        ASSERT_TRUE(writeIntegerTiff(path, c.samples, c.bits, c.sampleFormat));
        expectRefused(path, std::string("its samples are ") + c.named +
                                " integers; signed or 32-bit integer samples are not supported");
    }
    // The unsigned samples FreeImage takes are still read.
    for (const int bits : {8, 16}) {
        const std::string path = folder.file("unsigned" + std::to_string(bits) + ".tif");
        ASSERT_TRUE(writeIntegerTiff(path, 3, bits, SAMPLEFORMAT_UINT));
        ASSERT_TRUE(engine.LoadMainTextureFromFile(path)) << bits << " bits: " << engine.intakeFailure;
        EXPECT_NEAR(engine.imageHandler.image.data[0], 0.25f, 0.01f) << bits << " bits";
        engine.ClearImageData();
    }
}

TEST_F(IntakeRefusals, APhotoTooLargeForMemoryIsRefusedFromItsHeader)
{
    const std::string png = folder.file("huge.png");
    const std::string tiff = folder.file("huge.tif");
    writeFile(png, testing_support::pngDeclaring(30000, 30000));
    writeFile(tiff, testing_support::rgbTiff(60000, 60000, false, false));
    ASSERT_LT(readFile(png).size(), 500u);

    const int64_t peakBefore = peakResidentKib();
    for (const std::string& path : {png, tiff}) {
        engine.errorFlag = false;
        expectRefused(path, "GB of memory, more than the");
        EXPECT_TRUE(engine.errorFlag) << path;
        EXPECT_EQ(engine.errorText.rfind("the photo (", 0), 0u) << engine.errorText;
    }
    EXPECT_NE(engine.intakeFailure.find("(60000 x 60000 pixels)"), std::string::npos) << engine.intakeFailure;
    // Nothing near the 2.7 GB the PNG's pixels would take was touched.
    EXPECT_LT(peakResidentKib() - peakBefore, 256 * 1024);
}

TEST(PhotoMemory, TheEstimateGrowsWithThePhotoAndTheRefusalNamesBothAmounts)
{
    PhotoMemoryPlan small;
    small.width = 640;
    small.height = 480;
    PhotoMemoryPlan large = small;
    large.width = 6000;
    large.height = 4000;
    PhotoMemoryPlan fromFile = large;
    fromFile.fileCopiesPending = true;
    fromFile.savedToFile = true;
    fromFile.decodedBytes = 6000ull * 4000 * 3;
    PhotoMemoryPlan shrunk = large;
    shrunk.downscaleK = 5;

    EXPECT_LT(photoBytesNeeded(small), photoBytesNeeded(large));
    EXPECT_LT(photoBytesNeeded(large), photoBytesNeeded(fromFile));
    EXPECT_LT(photoBytesNeeded(large), photoBytesNeeded(shrunk)) << "k = 5 tiles are 5120 pixels square";
    // 24 MP: the buffers take about 33 bytes a pixel, a file photo 73.
    EXPECT_GT(photoBytesNeeded(large), 24'000'000ull * 33);
    EXPECT_GT(photoBytesNeeded(fromFile), 24'000'000ull * 73);
    EXPECT_LT(photoBytesNeeded(fromFile), 24'000'000ull * 120);

    EXPECT_EQ(photoMemoryProblem(10, 10, 100, 100), "");
    EXPECT_EQ(photoMemoryProblem(30000, 20000, 70'000'000'000ull, 12'300'000'000ull),
              "the photo (30000 x 20000 pixels) needs about 70.0 GB of memory, more than the 12.3 GB this process "
              "may still use");
    // What is needed is rounded up and what is left down: both near 3.8 GB
    // never read "needs about 3.8 GB, more than the 3.8 GB".
    EXPECT_EQ(photoMemoryProblem(6000, 6000, 3'801'000'000ull, 3'799'000'000ull),
              "the photo (6000 x 6000 pixels) needs about 3.9 GB of memory, more than the 3.7 GB this process "
              "may still use");
}

TEST(PhotoMemory, TheAddressSpaceLimitCountsAsWhatTheProcessMayUse)
{
    if (!testing_support::addressSpaceLimitsTestable())
        GTEST_SKIP() << "the sanitizers' shadow memory fills the address space";
    const int status = testing_support::runInChild([] {
        if (!testing_support::limitAddressSpace(512ull << 20))
            return 10;
        const uint64_t available = processMemoryAvailable();
        return available <= (512ull << 20) && available > (400ull << 20) ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

TEST(FiniteSamples, NanAndInfinitiesBecomeFiniteWhereverTheyAre)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> samples(10000, 0.25f);
    samples[0] = nan;
    samples[4095] = inf;
    samples[4096] = -inf;
    samples[9999] = -nan;
    samples[5000] = std::numeric_limits<float>::max();
    EXPECT_EQ(replaceNonFiniteSamples(samples.data(), samples.size()), 4u);
    EXPECT_EQ(samples[0], 0.0f);
    EXPECT_EQ(samples[4095], 1.0f);
    EXPECT_EQ(samples[4096], 0.0f);
    EXPECT_EQ(samples[9999], 0.0f);
    EXPECT_EQ(samples[5000], std::numeric_limits<float>::max()) << "finite values stay";
    EXPECT_EQ(samples[1], 0.25f);
}

TEST_F(IntakeRefusals, EveryPhotoArrivesWithFiniteSamples)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A host buffer.
    float* hosted = engine_test::newGradientPhoto(4, 3);
    hosted[0] = nan;
    hosted[5] = inf;
    hosted[7] = -inf;
    ASSERT_TRUE(engine.LoadTexture(hosted, 4, 3, 3));
    EXPECT_EQ(engine.imageHandler.image.data[0], 0.0f);
    EXPECT_EQ(engine.imageHandler.image.data[5], 1.0f);
    EXPECT_EQ(engine.imageHandler.image.data[7], 0.0f);
    for (int i = 0; i < 4 * 3 * 4; ++i)
        ASSERT_TRUE(std::isfinite(engine.displayImage.data[i])) << i;
    engine.ClearImageData();

    // A float TIFF with holes.
    const std::string path = folder.file("holes.tif");
    FreeImageBitmap bitmap(FreeImage_AllocateT(FIT_RGBF, 8, 8));
    ASSERT_NE(bitmap, nullptr);
    for (unsigned y = 0; y < 8; ++y) {
        auto* line = reinterpret_cast<FIRGBF*>(FreeImage_GetScanLine(bitmap.get(), int(y)));
        for (unsigned x = 0; x < 8; ++x)
            line[x] = {x == y ? nan : 0.5f, x == 7 - y ? inf : 0.5f, 0.5f};
    }
    ASSERT_TRUE(FreeImage_Save(FIF_TIFF, bitmap.get(), path.c_str(), TIFF_NONE));
    ASSERT_TRUE(engine.LoadMainTextureFromFile(path)) << engine.intakeFailure;
    const image_template<float>& photo = engine.imageHandler.image;
    int zeros = 0, ones = 0;
    for (int64_t i = 0; i < photo.sampleCount(); ++i) {
        ASSERT_TRUE(std::isfinite(photo.data[i])) << i;
        zeros += photo.data[i] == 0.0f;
        ones += photo.data[i] == 1.0f;
    }
    EXPECT_EQ(zeros, 8);
    EXPECT_EQ(ones, 8);
}

TEST_F(IntakeRefusals, LibraryMessagesGoToTheDebugLogNotTheConsole)
{
    const std::string path = folder.file("private-tag.tif");
    writeFile(path, testing_support::rgbTiff(4, 4, true, true));
    const std::string log = tempLogPath("ailayers.log");

    for (const char* logging : {"0", "1"}) {
        setToReg("AILayers", "logging", logging);
        std::remove(log.c_str());
        ::testing::internal::CaptureStderr();
        const bool loaded = engine.LoadMainTextureFromFile(path);
        const std::string console = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(loaded) << engine.intakeFailure;
        EXPECT_EQ(console, "") << "logging " << logging;
        const bool logged = readFile(log).find("libtiff warning: TIFFReadDirectory: Unknown field with tag 65000") !=
                            std::string::npos;
        EXPECT_EQ(logged, std::string(logging) == "1") << readFile(log);
        engine.ClearImageData();
    }

    // Outside an engine's reads the libraries keep their own handling.
    ImageLibraryMessages collected;
    ASSERT_NE(FreeImageBitmap(FreeImage_Load(FIF_TIFF, path.c_str(), 0)), nullptr);
    ASSERT_FALSE(collected.lines().empty());
    EXPECT_NE(collected.lines()[0].find("65000"), std::string::npos) << collected.lines()[0];
}
