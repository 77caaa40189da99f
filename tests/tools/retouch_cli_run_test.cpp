// corvalle-retouch as a user runs it: the built program with the built
// plug-in, on the sample portrait and on files it must refuse.
#include "tests/filter/plugin_test_images.h"
#include "tests/support/crafted_images.h"
#include "tests/support/icc_profiles.h"
#include "tests/support/test_support.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <numeric>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using plugin_test::Bitmap;
using plugin_test::loadRgb;
using testing_support::fileExists;
using testing_support::samplePortrait;
using testing_support::TempDir;
using testing_support::writeFile;

using RunResult = testing_support::ProgramRun;

RunResult run(const std::vector<std::string>& arguments)
{
    return testing_support::runProgram(arguments);
}

RunResult retouch(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), CORVALLE_RETOUCH_PATH);
    return run(arguments);
}

struct Change {
    double shareChanged = 0.0; // pixels with a channel moved by 3 levels or more
    int largest = 0;           // largest move of a channel, in 8-bit levels
};

// How two equally sized 24-bit images differ over a box given from the
// top-left.
Change changeIn(FIBITMAP* a, FIBITMAP* b, int x0, int y0, int x1, int y1)
{
    const int height = int(FreeImage_GetHeight(a));
    Change change;
    int changed = 0;
    for (int y = y0; y < y1; ++y) {
        const BYTE* rowA = FreeImage_GetScanLine(a, height - 1 - y);
        const BYTE* rowB = FreeImage_GetScanLine(b, height - 1 - y);
        for (int x = x0; x < x1; ++x) {
            int pixelMove = 0;
            for (int c = 0; c < 3; ++c)
                pixelMove = std::max(pixelMove, std::abs(int(rowA[3 * x + c]) - int(rowB[3 * x + c])));
            changed += pixelMove >= 3;
            change.largest = std::max(change.largest, pixelMove);
        }
    }
    change.shareChanged = double(changed) / (double(x1 - x0) * (y1 - y0));
    return change;
}

TEST(RetouchCommandLine, RetouchesTheSamplePortraitWhereTheSkinIs)
{
    const std::string sample = samplePortrait();
    if (sample.empty())
        GTEST_SKIP() << "the sample portrait could not be fetched (scripts/fetch-sample needs apt-get download)";
    TempDir dir;
    const std::string photo = dir.file("astronaut.png");
    ASSERT_EQ(run({"/bin/cp", sample, photo}).status, 0);

    const RunResult result = retouch({"--print-settings", "--strength", "2", photo});
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string target = dir.file("Retouched/astronaut_retouched.png");
    EXPECT_NE(result.output.find("Retouched " + photo + " -> " + target), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(R"({"Alpha1":2.0,"Alpha2":0.0,"Layer":0,"Scale":0})"), std::string::npos);

    const Bitmap before = loadRgb(photo);
    const Bitmap after = loadRgb(target);
    ASSERT_TRUE(before && after);
    ASSERT_EQ(FreeImage_GetWidth(after.get()), FreeImage_GetWidth(before.get()));
    ASSERT_EQ(FreeImage_GetHeight(after.get()), FreeImage_GetHeight(before.get()));
    // The face is retouched; the grey backdrop above the shuttle model moves
    // by a rounding step at most.
    const Change face = changeIn(before.get(), after.get(), 190, 95, 255, 160);
    const Change backdrop = changeIn(before.get(), after.get(), 320, 10, 370, 60);
    EXPECT_GT(face.shareChanged, 0.05) << "largest move " << face.largest;
    EXPECT_LE(backdrop.largest, 2) << "share changed " << backdrop.shareChanged;
}

TEST(RetouchCommandLine, EveryFailureGivesAMessageAndANonZeroStatus)
{
    TempDir dir;
    writeFile(dir.file("text.png"), "not an image");
    ASSERT_TRUE(plugin_test::writeTestPhoto(dir.file("photo.png")));
    ASSERT_TRUE(plugin_test::writeTestPhoto(dir.file("bad\xff.png")));

    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{dir.file("missing.png")}, 1, "No such file or directory"},
        {{dir.file("text.png")}, 1, "could not be loaded"},
        {{"--strength", "3", dir.file("text.png")}, 2, "from 0 to 2"},
        {{"--plugin", dir.file("none.so"), dir.file("text.png")}, 1, "cannot load the plug-in"},
        {{}, 2, "no photo given"},
        // The message names the path that is not UTF-8.
        {{dir.file("bad\xff.png")}, 1, "bad\xff.png: the path is not valid UTF-8, which the plug-in needs; rename"},
        {{"-o", dir.file("out\xff.png"), dir.file("photo.png")}, 1,
         "photo.png: the output path " + dir.file("out\xff.png") + " is not valid UTF-8"},
        {{"-o", dir.file("out\xff/"), dir.file("photo.png")}, 1,
         "the output path " + dir.file("out\xff/photo_retouched.png") + " is not valid UTF-8"},
        // A name's control characters never reach the terminal.
        {{dir.file("gone\x1b[31m.png")}, 1, "gone?[31m.png: cannot read the photo"},
    };
    for (const Case& c : cases) {
        const RunResult result = retouch(c.arguments);
        EXPECT_EQ(result.status, c.status) << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find('\x1b'), std::string::npos) << result.output;
    }
    EXPECT_FALSE(fileExists(dir.file("Retouched/text_retouched.png")));
    EXPECT_EQ(retouch({"--help"}).status, 0);
}

// A smooth 24-bit photo of width x height, in `format`.
bool writePhoto(const std::string& path, int width, int height, FREE_IMAGE_FORMAT format)
{
    const Bitmap bitmap(FreeImage_Allocate(width, height, 24));
    if (!bitmap)
        return false;
    for (int y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap.get(), y);
        for (int x = 0; x < width; ++x) {
            line[3 * x + FI_RGBA_RED] = BYTE(120 + (x * 60) / width);
            line[3 * x + FI_RGBA_GREEN] = BYTE(90 + (y * 50) / height);
            line[3 * x + FI_RGBA_BLUE] = BYTE(70 + ((x + y) % 23));
        }
    }
    return FreeImage_Save(format, bitmap.get(), path.c_str(), format == FIF_JPEG ? JPEG_QUALITYSUPERB : 0);
}

TEST(RetouchCommandLine, TheSecondOfTwoEqualPhotosComesOutLikeTheFirst)
{
    // 2000 x 2000 is predicted at k = 1 as the half-length portrait the
    // bundle's network estimates, at k = 2 as a close-up.
    TempDir dir;
    ASSERT_TRUE(writePhoto(dir.file("first.jpg"), 2000, 2000, FIF_JPEG));
    ASSERT_EQ(run({"/bin/cp", dir.file("first.jpg"), dir.file("second.jpg")}).status, 0);
    const RunResult result = retouch({"-q", "-o", dir.file("out") + "/", dir.file("first.jpg"), dir.file("second.jpg")});
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string first = testing_support::readFile(dir.file("out/first_retouched.jpg"));
    EXPECT_FALSE(first.empty());
    EXPECT_TRUE(first == testing_support::readFile(dir.file("out/second_retouched.jpg")));
}

TEST(RetouchCommandLine, TheConsoleShowsOnlyWhatTheProgramSays)
{
    TempDir dir;
    // A private tag makes libtiff warn on reading; the TIFF writer complains
    // about tags it copies. Neither reaches the console.
    writeFile(dir.file("tagged.tif"), testing_support::rgbTiff(16, 12, true, true));
    const RunResult tiff = retouch({"-q", "-o", dir.file("out.tif"), dir.file("tagged.tif")});
    EXPECT_EQ(tiff.status, 0) << tiff.output;
    // (The leak checker of the ASan build adds its report, set off by dashes.)
    EXPECT_EQ(tiff.output.substr(0, tiff.output.find("-----")),
              "Retouched " + dir.file("tagged.tif") + " -> " + dir.file("out.tif") + "\n");

    // A damaged photo is refused, and the plug-in's line says why.
    ASSERT_TRUE(writePhoto(dir.file("whole.jpg"), 300, 200, FIF_JPEG));
    const std::string whole = testing_support::readFile(dir.file("whole.jpg"));
    writeFile(dir.file("cut.jpg"), whole.substr(0, whole.size() / 2));
    const RunResult cut = retouch({"-q", dir.file("cut.jpg")});
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.output.find("Error loading the image " + dir.file("cut.jpg") +
                              ": the file is damaged (Premature end of JPEG file)"),
              std::string::npos)
        << cut.output;
    EXPECT_FALSE(fileExists(dir.file("Retouched/cut_retouched.jpg")));
}

// Why a photo failed is told on standard error, beside the program's own line
// for it: a log of the errors (2>errors.log) keeps every reason, and standard
// output holds the results alone.
TEST(RetouchCommandLine, EveryReasonGoesToStandardError)
{
    TempDir dir;
    ASSERT_TRUE(writePhoto(dir.file("whole.jpg"), 300, 200, FIF_JPEG));
    const std::string whole = testing_support::readFile(dir.file("whole.jpg"));
    writeFile(dir.file("cut.jpg"), whole.substr(0, whole.size() / 2));
    writeFile(dir.file("empty.jpg"), "");

    struct Case {
        std::vector<std::string> arguments;
        std::string reason;
        std::string output; // the whole of standard output
    };
    std::vector<Case> cases = {
        {{dir.file("cut.jpg"), dir.file("whole.jpg")},
         "Error loading the image " + dir.file("cut.jpg") + ": the file is damaged (Premature end of JPEG file)",
         "Retouched " + dir.file("whole.jpg") + " -> " + dir.file("Retouched/whole_retouched.jpg") + "\n"},
        {{dir.file("empty.jpg")}, "Error loading the image " + dir.file("empty.jpg") + ": it could not be read as JPEG",
         ""},
        {{"-o", dir.file("out.gif"), dir.file("whole.jpg")},
         "Error saving the image " + dir.file("out.gif") + ": GIF is not among the formats written", ""},
        // Refused once the result is computed, whoever runs the test.
        {{"-o", "/proc/corvalle.png", dir.file("whole.jpg")},
         "Error saving the image /proc/corvalle.png: the folder does not take a new file", ""},
    };
    // (root writes into a read-only folder.)
    if (geteuid() != 0) {
        ASSERT_EQ(mkdir(dir.file("locked").c_str(), 0555), 0);
        cases.push_back({{"-o", dir.file("locked/out.png"), dir.file("whole.jpg")},
                         "Error saving the image " + dir.file("locked/out.png") + ": the folder does not take a new file",
                         ""});
    }
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {CORVALLE_RETOUCH_PATH, "-q"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const testing_support::SeparateRun result = testing_support::runProgramApart(arguments);
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.errors.find(c.reason), std::string::npos) << result.errors;
        EXPECT_NE(result.errors.find("(the line above says why)"), std::string::npos) << result.errors;
        EXPECT_EQ(result.errors.find(c.reason), result.errors.rfind(c.reason)) << "told once: " << result.errors;
        EXPECT_EQ(result.output, c.output);
    }
}

// On a terminal the progress bar is drawn on standard error with no line
// end; a reason given once the bar is full starts a line of its own.
TEST(RetouchCommandLine, OnATerminalAReasonStartsItsOwnLine)
{
    TempDir dir;
    ASSERT_TRUE(writePhoto(dir.file("whole.jpg"), 300, 200, FIF_JPEG));
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0) << "no pseudo-terminal";
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string side = ptsname(terminal);
    // Held open here while the program runs, so the terminal reads what it
    // wrote before it is hung up.
    const int held = open(side.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    std::string seen;
    std::thread reader([&seen, terminal] {
        char buffer[4096];
        ssize_t count;
        while ((count = read(terminal, buffer, sizeof(buffer))) > 0 || (count < 0 && errno == EINTR))
            if (count > 0)
                seen.append(buffer, size_t(count));
    });
    const testing_support::SeparateRun result = testing_support::runProgramApart(
        {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"" + side + "\"", CORVALLE_RETOUCH_PATH, "-o", "/proc/corvalle.png",
         dir.file("whole.jpg")});
    close(held); // the last side of the terminal: the reader meets its end
    reader.join();
    close(terminal);

    EXPECT_EQ(result.status, 1) << result.errors;
    const size_t bar = seen.find("100 %");
    const size_t reason = seen.find("Error saving the image /proc/corvalle.png");
    ASSERT_NE(bar, std::string::npos) << seen;
    ASSERT_NE(reason, std::string::npos) << seen;
    EXPECT_LT(bar, reason);
    EXPECT_EQ(seen[reason - 1], '\n') << seen;
    EXPECT_NE(seen.find("\ncorvalle-retouch: " + dir.file("whole.jpg")), std::string::npos) << seen;
}

// Opening a FIFO waits for a writer: one among the photos (a shell pattern
// over a folder that holds one) would stop the whole run.
TEST(RetouchCommandLine, AFifoIsRefusedAndTheOtherPhotosAreRetouched)
{
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("pipe.jpg").c_str(), 0600), 0);
    ASSERT_TRUE(writePhoto(dir.file("photo.png"), 64, 48, FIF_PNG));
    const RunResult result =
        run({"/usr/bin/timeout", "120", CORVALLE_RETOUCH_PATH, dir.file("pipe.jpg"), dir.file("photo.png")});
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find("pipe.jpg: cannot read the photo: it is not a regular file"), std::string::npos)
        << result.output;
    EXPECT_TRUE(fileExists(dir.file("Retouched/photo_retouched.png"))) << result.output;
}

// The photo becomes RGB when it is read, so a grey photo's grey profile
// would describe the result wrongly, and PNG refuses to store it at all.
TEST(RetouchCommandLine, AGreyPhotosGreyProfileIsNotCarriedIntoTheRgbResult)
{
    TempDir dir;
    const std::string photo = dir.file("grey.png");
    {
        const Bitmap grey(FreeImage_Allocate(64, 48, 8));
        ASSERT_TRUE(grey);
        for (int y = 0; y < 48; ++y) {
            BYTE* line = FreeImage_GetScanLine(grey.get(), y);
            for (int x = 0; x < 64; ++x)
                line[x] = BYTE(60 + 2 * x + y);
        }
        std::vector<unsigned char> profile = testing_support::greyProfileBytes();
        ASSERT_TRUE(FreeImage_CreateICCProfile(grey.get(), profile.data(), long(profile.size())));
        ASSERT_TRUE(FreeImage_Save(FIF_PNG, grey.get(), photo.c_str(), 0));
    }
    const RunResult result = retouch({"-q", photo});
    ASSERT_EQ(result.status, 0) << result.output;
    const Bitmap saved(FreeImage_Load(FIF_PNG, dir.file("Retouched/grey_retouched.png").c_str(), 0));
    ASSERT_TRUE(saved);
    EXPECT_EQ(FreeImage_GetBPP(saved.get()), 24u);
    EXPECT_EQ(FreeImage_GetICCProfile(saved.get())->size, 0);
}

// A retouch at strength 0 changes nothing, to the last bit of a 16-bit TIFF:
// the samples go in as v / 65535 and must come out as v again.
TEST(RetouchCommandLine, AtStrengthZeroA16BitTiffComesBackAsItWas)
{
    TempDir dir;
    const std::string photo = dir.file("ramp.tif");
    std::vector<WORD> samples;
    {
        const Bitmap ramp(FreeImage_AllocateT(FIT_RGB16, plugin_test::photoWidth, plugin_test::photoHeight, 48));
        ASSERT_TRUE(ramp);
        for (int y = 0; y < plugin_test::photoHeight; ++y) {
            auto* line = reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(ramp.get(), y));
            for (int x = 0; x < plugin_test::photoWidth; ++x) {
                // Spread over the whole range, a different step per channel.
                const int i = y * plugin_test::photoWidth + x;
                line[x] = {WORD(i * 7 % 65536), WORD(i * 13 % 65536), WORD(65535 - i * 5 % 65536)};
                samples.insert(samples.end(), {line[x].red, line[x].green, line[x].blue});
            }
        }
        ASSERT_TRUE(FreeImage_Save(FIF_TIFF, ramp.get(), photo.c_str(), 0));
    }
    const RunResult result = retouch({"-q", "-s", "0", "-o", dir.file("out.tif"), photo});
    ASSERT_EQ(result.status, 0) << result.output;
    const Bitmap saved(FreeImage_Load(FIF_TIFF, dir.file("out.tif").c_str(), 0));
    ASSERT_TRUE(saved);
    ASSERT_EQ(FreeImage_GetImageType(saved.get()), FIT_RGB16);
    std::vector<WORD> back;
    for (int y = 0; y < plugin_test::photoHeight; ++y) {
        const auto* line = reinterpret_cast<const FIRGB16*>(FreeImage_GetScanLine(saved.get(), y));
        for (int x = 0; x < plugin_test::photoWidth; ++x)
            back.insert(back.end(), {line[x].red, line[x].green, line[x].blue});
    }
    EXPECT_TRUE(back == samples) << "samples changed: "
                                 << std::inner_product(back.begin(), back.end(), samples.begin(), 0, std::plus<>(),
                                                       std::not_equal_to<>());
}

// A result that would land on another photo of the same run is refused: that
// photo would be lost, or retouched twice.
TEST(RetouchCommandLine, AResultThatWouldReplaceAnotherPhotoOfTheRunIsRefused)
{
    TempDir dir;
    const std::string first = dir.file("a.png"), second = dir.file("a_retouched.png");
    ASSERT_TRUE(plugin_test::writeTestPhoto(first));
    ASSERT_TRUE(plugin_test::writeTestPhoto(second));
    const std::string secondBytes = testing_support::readFile(second);
    for (const std::vector<std::string>& order : {std::vector<std::string>{first, second},
                                                  std::vector<std::string>{second, first}}) {
        std::vector<std::string> arguments = {"-q", "-o", dir.path() + "/"};
        arguments.insert(arguments.end(), order.begin(), order.end());
        const RunResult result = retouch(arguments);
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_NE(result.output.find(first + ": its result " + dir.path() + "/a_retouched.png would replace " + second +
                                     ", another photo of this run"),
                  std::string::npos)
            << result.output;
        EXPECT_EQ(testing_support::readFile(second), secondBytes);
        // The other photo is retouched.
        EXPECT_TRUE(fileExists(dir.file("a_retouched_retouched.png")));
    }
}

// A "\" is an ordinary character of a file name on this system: the photo is
// retouched into Retouched/ beside it under its own name.
TEST(RetouchCommandLine, ABackslashIsPartOfAPhotosName)
{
    TempDir dir;
    ASSERT_TRUE(plugin_test::writeTestPhoto(dir.file("a\\b.png")));
    const RunResult result = retouch({"-q", dir.file("a\\b.png")});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(fileExists(dir.file("Retouched/a\\b_retouched.png"))) << result.output;
}

} // namespace
