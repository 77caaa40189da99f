// corvalle-filter-host as a user runs it: the built program with the built
// plug-in, on a small photo and on the sample portrait.
#include "tests/filter/plugin_test_images.h"
#include "tests/support/icc_profiles.h"
#include "tests/support/private_locale.h"
#include "tests/support/test_support.h"
#include "tools/filter_host/document_files.h"
#include "tools/filter_host/host_options.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace {

using testing_support::fileExists;
using testing_support::ProgramRun;
using testing_support::TempDir;

// Puts the built program's path in front of the given arguments. The vector is taken by value, so
// the insert changes only this call's copy.
ProgramRun filterHost(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), CORVALLE_FILTER_HOST_PATH);
    return testing_support::runProgram(arguments);
}

// Looks for the text anywhere in the run's captured output. The callers end the text with "\n"
// when they need it to close a line, as in "start -128\n".
bool contains(const ProgramRun& run, const std::string& text)
{
    return run.output.find(text) != std::string::npos;
}

TEST(FilterHostOptions, CommandLinesAreReadOrRefusedWithAReason)
{
    // Every option appears once, followed by one image and -o. Each value must then land in its
    // own field, for instance the fourth number of --bounds in right.
    const filter_host::ParsedHostOptions full = filter_host::parseHostOptions(
        {"--flow", "interactive,play", "--dialog", "--depth", "16", "--path", "advance-state", "--signature", "AffP",
         "--missing-suite", "buffer", "--fail-write", "1", "--abort-after", "3", "--bounds", "0,0,10,20",
         "--descriptor", "IsMB=1,SenF=150", "--icc", "display.icc", "photo.png", "-o", "out.tif"});
    ASSERT_EQ(full.error, "");
    const filter_host::HostOptions& o = full.options;
    EXPECT_EQ(o.flows, (std::vector<filter_host::Flow>{filter_host::Flow::interactive, filter_host::Flow::play}));
    EXPECT_TRUE(o.dialog);
    EXPECT_EQ(o.document.depth, 16);
    EXPECT_EQ(o.setup.path, filter_host::PixelPath::advanceState);
    EXPECT_EQ(o.setup.signature, hostSignatureAffP);
    EXPECT_TRUE(o.setup.noBufferSuite);
    // --fail-write keeps its value as the text key "1", so the test counts that key rather than
    // comparing numbers.
    EXPECT_EQ(o.setup.failWrites.count("1"), 1u);
    EXPECT_EQ(o.setup.abortAfterProgress, 3);
    ASSERT_TRUE(o.bounds.has_value());
    EXPECT_EQ(o.bounds->right, 20);
    EXPECT_EQ(o.document.iccProfileFile, "display.icc");
    EXPECT_EQ(o.image, "photo.png");
    EXPECT_EQ(o.output, "out.tif");

    // Each line breaks one rule: no image at all, an unknown flow, a depth of 12, three numbers
    // for --bounds, a word as a descriptor value, 99999999999 (beyond a 32-bit int), an unknown
    // pattern, an unknown option, two images, or --icc with nothing after it.
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"--flow", "replay", "a.png"},
        {"--depth", "12", "a.png"},
        {"--bounds", "1,2,3", "a.png"},
        {"--descriptor", "SenF=fast", "a.png"},
        {"--descriptor", "IsHB=99999999999", "a.png"},
        {"--selection-pattern", "stars", "a.png"},
        {"--frobnicate", "a.png"},
        {"a.png", "b.png"},
        {"a.png", "--icc"},
    };
    // The printed arguments name the line that was wrongly accepted.
    for (const std::vector<std::string>& arguments : refused)
        EXPECT_NE(filter_host::parseHostOptions(arguments).error, "") << testing::PrintToString(arguments);
}

// The document's profile, which the filter hands to the editor with the
// dialog: the image's own, or any bytes given in its place.
TEST(FilterHostDocument, CarriesTheImagesProfileOrTheBytesGiven)
{
    TempDir dir;
    const std::vector<unsigned char> srgb = testing_support::srgbProfileBytes();
    // A JPEG: FreeImage's PNG reader gives no profile back, though the file
    // holds one.
    const std::string profiled = dir.file("profiled.jpg");
    const std::string plain = dir.file("plain.png");
    ASSERT_TRUE(
        plugin_test::writeTestPhoto(profiled, plugin_test::photoWidth, plugin_test::photoHeight, FIF_JPEG, srgb));
    ASSERT_TRUE(plugin_test::writeTestPhoto(plain));
    const std::string garbageText = "no profile at all";
    testing_support::writeFile(dir.file("garbage.icc"), garbageText);
    const std::vector<unsigned char> garbage(garbageText.begin(), garbageText.end());

    // An empty expected vector means the document loads with no profile. nullopt means
    // loadDocument must fail.
    struct Case {
        std::string name;
        std::string image;
        std::string profileFile;
        std::optional<std::vector<unsigned char>> expected; // none: the document is refused
    };
    // The garbage case shows that bytes from the profile file are taken as they are, unchecked,
    // and replace the image's own profile.
    const Case cases[] = {
        {"the image's own", profiled, "", srgb},
        {"an image without one", plain, "", std::vector<unsigned char>()},
        {"bytes given in its place", profiled, dir.file("garbage.icc"), garbage},
        {"a profile file that cannot be read", plain, dir.file("missing.icc"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        filter_host::DocumentOptions options;
        options.iccProfileFile = c.profileFile;
        std::string error;
        const std::optional<filter_host::TestDocument> document = filter_host::loadDocument(c.image, options, error);
        // Comparing the two has_value results catches both a wrong refusal and a wrong acceptance.
        // The streamed error explains an unexpected refusal.
        ASSERT_EQ(document.has_value(), c.expected.has_value()) << error;
        if (document)
            EXPECT_EQ(document->iccProfile, *c.expected);
        else
            EXPECT_EQ(error, "cannot read the ICC profile " + c.profileFile);
    }
}

// The result is written in the format its name gives, in capitals too and
// whatever locale the host runs under: a Turkish one's case folding keeps "I"
// from matching "i", and "RESULT.TIF" was refused as naming no format.
TEST(FilterHostDocument, AResultNamedInCapitalsIsWrittenInItsFormatInEveryLocale)
{
    TempDir dir;
    // This builds an 8 x 6 document, the size the reload at the end checks.
    const filter_host::TestDocument document = filter_host::patternedDocument(8, 6, 8, filter_host::ColourMode::rgb);
    struct Name {
        const char* name;
        FREE_IMAGE_FORMAT format;
    };
    // The names are in capitals and mixed case, and both TIF and TIFF must give TIFF.
    const Name names[] = {{"RESULT.TIF", FIF_TIFF}, {"RESULT.TIFF", FIF_TIFF}, {"RESULT.PNG", FIF_PNG},
                          {"RESULT.Jpg", FIF_JPEG}};
    for (const char* locale : testing_support::kCaseFoldingLocales) {
        SCOPED_TRACE(locale);
        // Only LC_CTYPE is set, the category that governs case folding.
        const testing_support::ScopedLocale characters(LC_CTYPE, locale);
        CORVALLE_REQUIRE_LOCALE(characters);
        for (const Name& n : names) {
            SCOPED_TRACE(n.name);
            // Every locale writes the same four names, so each save replaces the file from the
            // locale before.
            const std::string path = dir.file(n.name);
            std::string error;
            ASSERT_TRUE(filter_host::saveDocument(document, path, error)) << error;
            // FreeImage_GetFileType reads the file's signature, not its name. This proves that the
            // bytes themselves are in the format the name gives.
            EXPECT_EQ(FreeImage_GetFileType(path.c_str(), 0), n.format);
            const std::optional<filter_host::TestDocument> back = filter_host::loadDocument(path, {}, error);
            ASSERT_TRUE(back.has_value()) << error;
            EXPECT_EQ(back->width, 8);
            EXPECT_EQ(back->height, 6);
        }
    }
}

// A float image's values below 0 and above 1 reach a 32-bit document as
// they are, so the filter gets the whole range to keep.
TEST(FilterHostDocument, AFloatImageKeepsItsRangeAtThirtyTwoBits)
{
    TempDir dir;
    // The values cover below 0, 0, between 0 and 1, and above 1. Each channel is derived
    // differently: x = 0 gives -0.5, -0.25 and -1.0.
    const float values[] = {-0.5f, 0.0f, 0.5f, 1.5f, 3.0f};
    constexpr int kWidth = int(std::size(values));
    const std::string path = dir.file("float.tif");
    {
        FIBITMAP* bitmap = FreeImage_AllocateT(FIT_RGBF, kWidth, 1);
        ASSERT_NE(bitmap, nullptr);
        auto* pixels = reinterpret_cast<FIRGBF*>(FreeImage_GetScanLine(bitmap, 0));
        for (int x = 0; x < kWidth; ++x)
            pixels[x] = FIRGBF{values[x], values[x] + 0.25f, values[x] * 2.0f};
        const bool saved = FreeImage_Save(FIF_TIFF, bitmap, path.c_str(), 0);
        // The bitmap is unloaded before the save is asserted, so a failed save does not leave it
        // allocated.
        FreeImage_Unload(bitmap);
        ASSERT_TRUE(saved);
    }
    filter_host::DocumentOptions options;
    options.depth = 32;
    std::string error;
    const std::optional<filter_host::TestDocument> document = filter_host::loadDocument(path, options, error);
    ASSERT_TRUE(document.has_value()) << error;
    for (int x = 0; x < kWidth; ++x) {
        // Equality is exact: a value that was scaled or clamped on the way in fails.
        EXPECT_EQ(document->colour[0].sample(x, 0), values[x]) << x;
        EXPECT_EQ(document->colour[1].sample(x, 0), values[x] + 0.25f) << x;
        EXPECT_EQ(document->colour[2].sample(x, 0), values[x] * 2.0f) << x;
    }
}

// A float image's holes (NaN) and infinities, made into an 8- or 16-bit
// document or written from a 32-bit one into an 8- or 16-bit file, become
// samples of the range: NaN is 0, as the plug-in's own conversions make it.
// (A NaN cast to an integer is undefined: x86 happens to give 0 there, the
// sanitizer build stops on it.)
TEST(FilterHostDocument, NotANumberBecomesZeroAtEveryIntegerDepth)
{
    const float inf = std::numeric_limits<float>::infinity();
    // unit is where the sample should land on the integer scale. NaN of either sign, -inf and
    // negatives go to 0; +inf and values above 1 go to full scale.
    const struct {
        float value;
        double unit; // the sample as a part of full scale
    } rows[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0.0}, {-std::numeric_limits<float>::quiet_NaN(), 0.0},
        {inf, 1.0}, {-inf, 0.0}, {-0.5f, 0.0}, {0.5f, 0.5}, {1.5f, 1.0},
    };
    constexpr int kWidth = int(std::size(rows));
    TempDir dir;
    const std::string path = dir.file("holes.tif");
    {
        FIBITMAP* bitmap = FreeImage_AllocateT(FIT_RGBF, kWidth, 1);
        ASSERT_NE(bitmap, nullptr);
        auto* pixels = reinterpret_cast<FIRGBF*>(FreeImage_GetScanLine(bitmap, 0));
        for (int x = 0; x < kWidth; ++x)
            pixels[x] = FIRGBF{rows[x].value, rows[x].value, rows[x].value};
        const bool saved = FreeImage_Save(FIF_TIFF, bitmap, path.c_str(), 0);
        FreeImage_Unload(bitmap);
        ASSERT_TRUE(saved);
    }
    // The expected sample is unit times full scale, rounded half up. 8 bits use 255 and 16 bits
    // use 32768, so 0.5 gives floor(127.5 + 0.5) = 128, or 16384 at 16 bits.
    for (const int depth : {8, 16}) {
        filter_host::DocumentOptions options;
        options.depth = depth;
        std::string error;
        const std::optional<filter_host::TestDocument> document = filter_host::loadDocument(path, options, error);
        ASSERT_TRUE(document.has_value()) << error;
        for (int x = 0; x < kWidth; ++x)
            EXPECT_EQ(document->colour[1].sample(x, 0), std::floor(rows[x].unit * (depth == 8 ? 255 : 32768) + 0.5))
                << rows[x].value << " at " << depth << " bits";
    }

    filter_host::DocumentOptions options;
    options.depth = 32;
    std::string error;
    // At 32 bits NaN and infinity stay in the document. Only the save must turn them into integer
    // samples.
    const std::optional<filter_host::TestDocument> document = filter_host::loadDocument(path, options, error);
    ASSERT_TRUE(document.has_value()) << error;
    for (const char* name : {"holes.png", "holes16.tif"}) {
        ASSERT_TRUE(filter_host::saveDocument(*document, dir.file(name), error)) << error;
        // The reload uses default options, so both files are compared on the 255 scale, even the
        // 16-bit TIFF.
        const std::optional<filter_host::TestDocument> back = filter_host::loadDocument(dir.file(name), {}, error);
        ASSERT_TRUE(back.has_value()) << error;
        for (int x = 0; x < kWidth; ++x)
            EXPECT_EQ(back->colour[1].sample(x, 0), std::floor(rows[x].unit * 255 + 0.5)) << rows[x].value << " in " << name;
    }
}

TEST(FilterHostRun, RetouchesAPhotoAndReportsEveryResultCode)
{
    TempDir dir;
    const std::string photo = dir.file("photo.png");
    ASSERT_TRUE(plugin_test::writeTestPhoto(photo));

    // With no options the run shows the repeat flow. The recorded line holds the default
    // descriptor values.
    const ProgramRun repeat = filterHost({photo, "-o", dir.file("out.png")});
    EXPECT_EQ(repeat.status, 0) << repeat.output;
    EXPECT_TRUE(contains(repeat, "repeat: prepare 0, start 0, finish 0\n")) << repeat.output;
    EXPECT_TRUE(contains(repeat, "recorded: IsMB=false IsHB=0 SenF=100 SSdF=0")) << repeat.output;
    EXPECT_EQ(plugin_test::imageFileSize(dir.file("out.png")).width, plugin_test::photoWidth);

    // Without a display the editor window cannot open: the dialog ends as if
    // closed.
    std::optional<testing_support::ScopedEnv> noDisplay;
    // The variable lives in an optional so that reset ends its scope right after this one run. The
    // later runs then see the environment as it was.
    noDisplay.emplace("DISPLAY", std::nullopt);
    const ProgramRun interactive = filterHost({"--flow", "interactive,play", "--descriptor", "SenF=50", photo});
    noDisplay.reset();
    // The interactive flow fails at start with -128, yet play still finishes with 0. The run as a
    // whole reports status 1.
    EXPECT_EQ(interactive.status, 1) << interactive.output;
    EXPECT_TRUE(contains(interactive, "interactive: parameters 0, prepare 0, start -128\n")) << interactive.output;
    EXPECT_TRUE(contains(interactive, "play: prepare 0, start 0, finish 0\n")) << interactive.output;
    EXPECT_TRUE(contains(interactive, "recorded: IsMB=false IsHB=0 SenF=50 SSdF=0")) << interactive.output;

    // CMYK mode is refused when the filter starts, with -1 and the filter's own message.
    const ProgramRun cmyk = filterHost({"--mode", "cmyk", photo});
    EXPECT_EQ(cmyk.status, 1);
    EXPECT_TRUE(contains(cmyk, "start -1\n")) << cmyk.output;
    EXPECT_TRUE(contains(cmyk, "Unsupported image mode.")) << cmyk.output;

    const ProgramRun missing = filterHost({"--missing-suite", "channelports", photo});
    // Without the channel ports suite the repeat flow stops at prepare with -30900.
    EXPECT_TRUE(contains(missing, "repeat: prepare -30900\n")) << missing.output;

    // A file that cannot be read gives status 2, like a missing plug-in below. Filter results that
    // are not 0 give 1.
    EXPECT_EQ(filterHost({dir.file("none.png")}).status, 2);
    // A FIFO is refused unopened: opening it would wait for a writer.
    ASSERT_EQ(mkfifo(dir.file("pipe.png").c_str(), 0600), 0);
    // timeout bounds a hang in case the FIFO were opened. On expiry timeout exits with 124, so
    // status 2 shows the program refused the file itself.
    const ProgramRun fifo =
        testing_support::runProgram({"/usr/bin/timeout", "120", CORVALLE_FILTER_HOST_PATH, dir.file("pipe.png")});
    EXPECT_EQ(fifo.status, 2) << fifo.output;
    EXPECT_TRUE(contains(fifo, "cannot read the image")) << fifo.output;
    EXPECT_EQ(filterHost({"--plugin", dir.file("none.so"), photo}).status, 2);
    // --help exits with 0 and lists even the late option --abort-after.
    const ProgramRun help = filterHost({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(contains(help, "--abort-after")) << help.output;
}

} // namespace
