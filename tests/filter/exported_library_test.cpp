// The exported functions as an embedding application sees them: Corvalle.so
// loaded with dlopen, its real engine and networks, files in temporary
// folders. (The same paths run from Python in exported_client.py; this
// binary also runs in the sanitizer builds.)
#include "tests/NNInference/child_check.h"
#include "tests/filter/plugin_bundle.h"
#include "tests/filter/plugin_test_images.h"
#include "tests/support/crafted_images.h"
#include "tests/support/test_models.h"
#include "tests/support/test_support.h"
#include "tests/support/wide_paths.h"
#include "tools/corvalle_retouch/plugin_library.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::fileExists;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::widePath;
using testing_support::writeFile;

// stat follows symbolic links. A missing path, or any stat failure, counts as not a folder.
bool isFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Every percentage passed to recordProgress, in order. It is global because the calls give the
// callback no context of the test's own. It grows across calls until a test clears it.
std::vector<float> progressSeen;

void recordProgress(void* /*context*/, float percent)
{
    progressSeen.push_back(percent);
}

// Each test loads the plug-in library afresh and makes an instance only if it needs one.
class ExportedLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        plugin = PluginLibrary::open(CORVALLE_PLUGIN_PATH, error);
        ASSERT_NE(plugin, nullptr) << error;
    }

    // Clears only the fixture's own instance. Instances made in child processes, or from other
    // loaded libraries, are cleared by the code that made them.
    void TearDown() override
    {
        if (plugin && instance)
            plugin->clearInstance(instance);
    }

    // When the ASSERT fails, it ends only this helper, but the failure is recorded for the test
    // that called it.
    void createInstance()
    {
        instance = plugin->createInstance();
        ASSERT_NE(instance, nullptr) << "the bundle's networks did not load";
    }

    // The default settings text is 48 characters, well within the 100-byte buffer. The call ends
    // what it writes with a zero byte.
    std::string settingsJson()
    {
        char buffer[100];
        plugin->getSettingsInJson(instance, buffer, int32_t(sizeof(buffer)));
        return buffer;
    }

    // Strength defaults to 1 and warmth is always 0. Both flags are 0, and recordProgress collects
    // the percentages.
    int processFile(const std::wstring& input, const std::wstring& output, float strength = 1.0f)
    {
        return plugin->processImageFromFile(instance, input.c_str(), output.c_str(), 0, 0, recordProgress, strength,
                                            0.0f);
    }

    std::unique_ptr<PluginLibrary> plugin;
    CorvalleInstance* instance = nullptr;
};

//-----------------------------------------------------------------------------
// Arguments
//-----------------------------------------------------------------------------

TEST_F(ExportedLibrary, NeedsNoInstanceToRefuseNullAndAnswerItsVersion)
{
    EXPECT_EQ(plugin->getPluginVersion(), 1019);
    std::vector<float> rgba = plugin_test::testPhotoRgba();
    // A null instance is refused with CORVALLE_INVALID_ARGUMENT before the path or the pixels are
    // looked at, so "/a.png" is never read.
    EXPECT_EQ(plugin->processImageFromFile(nullptr, L"/a.png", L"", 0, 0, nullptr, 1, 0), CORVALLE_INVALID_ARGUMENT);
    EXPECT_EQ(plugin->processImageFromArray(nullptr, rgba.data(), 4, 4, 0, false, nullptr, 1, 0),
              CORVALLE_INVALID_ARGUMENT);
    EXPECT_EQ(plugin->showPluginWithImage(nullptr, rgba.data(), 4, 4), CORVALLE_INVALID_ARGUMENT);
    EXPECT_EQ(plugin->setSettingsFromJson(nullptr, "{}"), CORVALLE_INVALID_ARGUMENT);
    char buffer[8];
    // The buffer is filled with 'x' first, so the check shows that the call zeroed all 8 bytes
    // even without an instance.
    std::memset(buffer, 'x', sizeof(buffer));
    plugin->getSettingsInJson(nullptr, buffer, int32_t(sizeof(buffer)));
    EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string(sizeof(buffer), '\0'));
    // Clearing a null instance is expected to do nothing; the test only needs the call to return.
    plugin->clearInstance(nullptr);
}

TEST_F(ExportedLibrary, RefusesNullPointersAndImagesThatDoNotFitWithoutTouchingTheArray)
{
    createInstance();
    std::vector<float> rgba = plugin_test::testPhotoRgba();
    const std::vector<float> original = rgba;
    // Each call passes one null pointer with a valid instance, and every one is refused with the
    // same code.
    EXPECT_EQ(plugin->processImageFromFile(instance, nullptr, L"", 0, 0, nullptr, 1, 0), CORVALLE_INVALID_ARGUMENT);
    EXPECT_EQ(plugin->processImageFromFile(instance, L"/a.png", nullptr, 0, 0, nullptr, 1, 0),
              CORVALLE_INVALID_ARGUMENT);
    EXPECT_EQ(plugin->processImageFromArray(instance, nullptr, 4, 4, 0, false, nullptr, 1, 0),
              CORVALLE_INVALID_ARGUMENT);
    EXPECT_EQ(plugin->showPluginWithImage(instance, nullptr, 4, 4), CORVALLE_INVALID_ARGUMENT);
    EXPECT_EQ(plugin->setSettingsFromJson(instance, nullptr), CORVALLE_INVALID_ARGUMENT);

    struct Size {
        uint32_t width, height;
    };
    // The large sizes are refused on their size alone, before anything is
    // read: beyond the engine's int sizes, and an RGBA array that could not
    // even be addressed.
    const uint32_t intMax = uint32_t(INT_MAX);
    // 0 x 4 and 4 x 0 have no pixels. A width of intMax + 1 does not fit the engine's int sizes.
    // intMax x intMax fits each side, but its pixel count times 4 channels cannot be addressed.
    // rgba holds only the test photo, so each size must be refused from the sizes alone, without
    // reading past the array.
    for (const Size size : {Size{0, 4}, Size{4, 0}, Size{intMax + 1, 1}, Size{intMax, intMax}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        EXPECT_EQ(plugin->processImageFromArray(instance, rgba.data(), size.width, size.height, 0, false, nullptr, 1, 0),
                  CORVALLE_BAD_ARRAY_SIZE);
        // Its own code: 1 would mean that the user applied.
        EXPECT_EQ(plugin->showPluginWithImage(instance, rgba.data(), size.width, size.height),
                  CORVALLE_BAD_WINDOW_IMAGE);
    }
    // None of the refusals wrote into the array.
    EXPECT_EQ(rgba, original);
}

TEST_F(ExportedLibrary, NoInstanceWithoutAnOpenClDevice)
{
    // The ICD loader reads its vendor folder at the first OpenCL call, which
    // this child makes.
    TempDir noVendors;
    // Runs in a child, so the empty vendor folder is seen by the child's first OpenCL call, and
    // neither the test process's environment nor its OpenCL state changes.
    const int status = testing_support::runInChild([&] {
        setenv("OCL_ICD_VENDORS", noVendors.path().c_str(), 1);
        CorvalleInstance* none = plugin->createInstance();
        plugin->clearInstance(none);
        // The child's exit status is 0 only when no instance could be made.
        return none == nullptr ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

// An embedding application has no window to show the toasts: why the
// networks failed must reach its console, when they load and when they run.
TEST_F(ExportedLibrary, WhyTheNetworksFailIsPrintedOnTheCallersConsole)
{
    {
        // A bundle whose model file is 2000 bytes of 'x', which cannot be parsed. The library
        // still opens; only createInstance fails.
        const filter_test::PluginBundle damaged(std::string(2000, 'x'));
        std::string error;
        const std::unique_ptr<PluginLibrary> library = PluginLibrary::open(damaged.pluginPath(), error);
        ASSERT_NE(library, nullptr) << error;
        // createInstance is where the networks load, so its output is captured on its own.
        testing::internal::CaptureStdout();
        CorvalleInstance* none = library->createInstance();
        const std::string printed = testing::internal::GetCapturedStdout();
        library->clearInstance(none);
        EXPECT_EQ(none, nullptr);
        EXPECT_NE(printed.find("The plug-in's networks could not be loaded: "), std::string::npos) << printed;
        EXPECT_NE(printed.find("Failed to parse model segmentationMirevo"), std::string::npos) << printed;
    }
    {
        // Without the face-size network the instance works on (every photo
        // taken as a close-up), and says so.
        const filter_test::PluginBundle noFaceSize(filter_test::identityRetouchModel());
        // The bundle's Resources folder sits two levels above the plug-in file. Removing only the
        // face-size model leaves the other networks in place.
        const std::filesystem::path resources =
            std::filesystem::path(noFaceSize.pluginPath()).parent_path().parent_path() / "Resources";
        ASSERT_TRUE(std::filesystem::remove(resources / "regression_facesize.cnn"));
        std::string error;
        const std::unique_ptr<PluginLibrary> library = PluginLibrary::open(noFaceSize.pluginPath(), error);
        ASSERT_NE(library, nullptr) << error;
        // Once in a process, however many instances are made.
        testing::internal::CaptureStdout();
        // Two instances are made, and the notice must appear once across both.
        CorvalleInstance* loaded = library->createInstance();
        CorvalleInstance* second = library->createInstance();
        const std::string printed = testing::internal::GetCapturedStdout();
        library->clearInstance(loaded);
        library->clearInstance(second);
        EXPECT_NE(loaded, nullptr);
        EXPECT_NE(second, nullptr);
        const std::string notice = "While the plug-in's networks were loaded: Failed to load model regression_facesize";
        // Searching again from just after the first match finds nothing, so the notice was printed
        // once.
        const size_t first = printed.find(notice);
        EXPECT_NE(first, std::string::npos) << printed;
        EXPECT_EQ(printed.find(notice, first + 1), std::string::npos) << printed;
    }
    {
        // Three values per pixel: it loads, and its first run is refused.
        const filter_test::PluginBundle wrongShape(test_models::retouchModelWithChannels(3));
        std::string error;
        const std::unique_ptr<PluginLibrary> library = PluginLibrary::open(wrongShape.pluginPath(), error);
        ASSERT_NE(library, nullptr) << error;
        CorvalleInstance* loaded = library->createInstance();
        ASSERT_NE(loaded, nullptr);
        TempDir dir;
        const std::string photo = dir.file("in.png");
        ASSERT_TRUE(plugin_test::writeTestPhoto(photo));
        testing::internal::CaptureStdout();
        // The temporary wide paths live until the end of the full expression, so their c_str
        // pointers stay valid through the call.
        const int code = library->processImageFromFile(loaded, widePath(photo).c_str(), widePath(dir.file("out.png")).c_str(),
                                                       0, 0, recordProgress, 1.0f, 0.0f);
        const std::string printed = testing::internal::GetCapturedStdout();
        library->clearInstance(loaded);
        // A failed prediction in a file call comes back as a save failure, with the network's
        // reason in parentheses.
        EXPECT_EQ(code, CORVALLE_SAVE_FAILED);
        EXPECT_NE(printed.find("the result could not be computed (Failed to process image: The retouch network gave"),
                  std::string::npos)
            << printed;
        EXPECT_NE(printed.find("one value per pixel is needed."), std::string::npos) << printed;
    }
}

//-----------------------------------------------------------------------------
// Settings JSON
//-----------------------------------------------------------------------------

TEST_F(ExportedLibrary, SettingsJsonIsCutToTheBufferAndOnlyChecksTextHandedIn)
{
    createInstance();
    const std::string json = R"({"Alpha1":1.0,"Alpha2":0.0,"Layer":0,"Scale":-1})";
    // These are the defaults before any processing call; Scale reads -1 until an array call sets
    // it.
    EXPECT_EQ(settingsJson(), json);

    // Each buffer is one byte longer than the size given, with the extra byte left as 'x' for a
    // guard. With size 5 the call writes the first 4 characters and a zero; with size 1, only a
    // zero; with 100, the whole 48-character text and zeros up to byte 99.
    for (const int32_t size : {1, 5, 100}) {
        std::vector<char> buffer(size_t(size) + 1, 'x');
        plugin->getSettingsInJson(instance, buffer.data(), size);
        const std::string expected = json.substr(0, size_t(size) - 1);
        EXPECT_EQ(std::string(buffer.data()), expected) << "size " << size;
        // Zeroed to its end, and not a byte beyond it.
        EXPECT_EQ(std::string(buffer.data() + expected.size(), size_t(size) - expected.size()),
                  std::string(size_t(size) - expected.size(), '\0'));
        // The guard byte past the stated size is untouched.
        EXPECT_EQ(buffer[size_t(size)], 'x');
    }
    char untouched = 'x';
    // With size 0, nothing is written, not even a terminating zero.
    plugin->getSettingsInJson(instance, &untouched, 0);
    EXPECT_EQ(untouched, 'x');

    // Malformed text returns -1.
    EXPECT_EQ(plugin->setSettingsFromJson(instance, "{"), -1);
    // Well-formed text returns 0, yet the settings read back unchanged: the call checks the text
    // but does not apply it.
    EXPECT_EQ(plugin->setSettingsFromJson(instance, R"({"Alpha1":2})"), 0);
    EXPECT_EQ(settingsJson(), json);
}

//-----------------------------------------------------------------------------
// Arrays and the window
//-----------------------------------------------------------------------------

TEST_F(ExportedLibrary, ArrayIsRetouchedWithTheSettingsGivenWhichStayInTheInstance)
{
    createInstance();
    const std::vector<float> original = plugin_test::testPhotoRgba();
    const uint32_t width = plugin_test::photoWidth;
    const uint32_t height = plugin_test::photoHeight;

    // Strength 0: the blend leaves every channel as it was.
    std::vector<float> rgba = original;
    // Strength 0 gives back the exact input, bit for bit.
    ASSERT_EQ(plugin->processImageFromArray(instance, rgba.data(), width, height, 0, false, nullptr, 0.0f, 0.0f),
              CORVALLE_DONE);
    EXPECT_EQ(rgba, original);

    // The soft-light layer: mid-grey plus the effect, alpha 1.
    rgba = original;
    // The two option arguments land in the settings as Scale 2 and Layer 1, with strength and
    // warmth stored as Alpha1 and Alpha2.
    ASSERT_EQ(plugin->processImageFromArray(instance, rgba.data(), width, height, 2, true, nullptr, 0.5f, 0.25f),
              CORVALLE_DONE);
    EXPECT_EQ(settingsJson(), R"({"Alpha1":0.5,"Alpha2":0.25,"Layer":1,"Scale":2})");
    // Counts the colour channels that moved away from 0.5. More than none shows the network
    // predicted some effect, while alpha stays exactly 1.
    size_t changedFromGrey = 0;
    for (size_t p = 0; p < rgba.size(); p += 4) {
        ASSERT_EQ(rgba[p + 3], 1.0f);
        for (int c = 0; c < 3; ++c) {
            ASSERT_TRUE(std::isfinite(rgba[p + size_t(c)]));
            changedFromGrey += rgba[p + size_t(c)] != 0.5f;
        }
    }
    EXPECT_GT(changedFromGrey, 0u) << "the network predicted no effect anywhere";

    // Full strength with warmth: a photo again, different from the input.
    rgba = original;
    // Strength 2 and warmth 0.5, with options 0 and false. The result differs from the input, and
    // every colour value lies between 0 and 1.
    ASSERT_EQ(plugin->processImageFromArray(instance, rgba.data(), width, height, 0, false, nullptr, 2.0f, 0.5f),
              CORVALLE_DONE);
    EXPECT_NE(rgba, original);
    for (size_t p = 0; p < rgba.size(); p += 4) {
        ASSERT_EQ(rgba[p + 3], 1.0f);
        for (int c = 0; c < 3; ++c)
            ASSERT_TRUE(rgba[p + size_t(c)] >= 0.0f && rgba[p + size_t(c)] <= 1.0f);
    }
    // The settings now reflect this call, replacing those of the layer call.
    EXPECT_EQ(settingsJson(), R"({"Alpha1":2.0,"Alpha2":0.5,"Layer":0,"Scale":0})");

    // A photo of at most 4 x 4 pixels is never predicted: refused with its
    // reason, and the caller's pixels stay as they were rather than passing
    // for retouched.
    std::vector<float> tiny(4 * 4 * 4, 0.25f);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(plugin->processImageFromArray(instance, tiny.data(), 4, 4, 0, false, nullptr, 2.0f, 0.0f),
              CORVALLE_IMAGE_NOT_ACCEPTED);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Error loading the image from buffer: the photo is too small: 4 x 4 pixels; it needs more than 4 "
              "pixels on at least one side\n");
    // The tiny array still holds 0.25 in every value.
    EXPECT_EQ(tiny, std::vector<float>(4 * 4 * 4, 0.25f));
}

TEST_F(ExportedLibrary, WindowThatCannotOpenEndsUnappliedAndTheInstanceStillWorks)
{
    // No display: the window cannot open (a window that opens is tested in
    // show_plugin_window_test.cpp).
    testing_support::ScopedEnv noDisplay("DISPLAY", std::nullopt);
    createInstance();
    const std::vector<float> original = plugin_test::testPhotoRgba();
    std::vector<float> rgba = original;
    // Without a display, the window ends unapplied and leaves the array as it was.
    EXPECT_EQ(plugin->showPluginWithImage(instance, rgba.data(), plugin_test::photoWidth, plugin_test::photoHeight),
              CORVALLE_NOT_APPLIED);
    EXPECT_EQ(rgba, original);
    // The window's verdict must not stop the next prediction.
    EXPECT_EQ(plugin->processImageFromArray(instance, rgba.data(), plugin_test::photoWidth, plugin_test::photoHeight,
                                            0, false, nullptr, 0.0f, 0.0f),
              CORVALLE_DONE);
    // Strength 0 again returns the input unchanged, so the prediction after the failed window ran
    // as usual.
    EXPECT_EQ(rgba, original);
}

//-----------------------------------------------------------------------------
// Files
//-----------------------------------------------------------------------------

TEST_F(ExportedLibrary, FileTargetsFollowTheOutputRule)
{
    createInstance();
    TempDir dir;
    const std::string input = dir.file("in.png");
    ASSERT_TRUE(plugin_test::writeTestPhoto(input));

    // Cleared so that only this call's percentages are checked.
    progressSeen.clear();
    // An empty output puts the result in a Retouched folder beside the input, named after the
    // input with "_retouched" and the input's extension.
    EXPECT_EQ(processFile(widePath(input), L""), CORVALLE_DONE);
    const plugin_test::LoadedImage written = plugin_test::imageFileSize(dir.file("Retouched/in_retouched.png"));
    EXPECT_EQ(written.width, plugin_test::photoWidth);
    EXPECT_EQ(written.height, plugin_test::photoHeight);
    // At least one progress value arrived, and each lies between 0 and 100.
    ASSERT_FALSE(progressSeen.empty());
    for (const float percent : progressSeen)
        EXPECT_TRUE(percent >= 0.0f && percent <= 100.0f) << percent;

    // No "." anywhere: a folder, made, and nothing processed.
    EXPECT_EQ(processFile(widePath(input), widePath(dir.file("out"))), CORVALLE_OUTPUT_IS_FOLDER);
    // The folder exists after the call, even though nothing was processed.
    EXPECT_TRUE(isFolder(dir.file("out")));

    // The target's folder is missing one level down: it is made, and the TIFF is written at the
    // photo's size.
    EXPECT_EQ(processFile(widePath(input), widePath(dir.file("made/res.tif"))), CORVALLE_DONE);
    EXPECT_EQ(plugin_test::imageFileSize(dir.file("made/res.tif")).width, plugin_test::photoWidth);

    // A "." in a folder name makes a target file "c", whose missing extension
    // names no format: refused before anything is made or computed.
    EXPECT_EQ(processFile(widePath(input), widePath(dir.file("a.b/c"))), CORVALLE_SAVE_FAILED);
    // The call fails before any folder is made.
    EXPECT_FALSE(isFolder(dir.file("a.b")));
    EXPECT_FALSE(fileExists(dir.file("a.b/c")));

    // An input without any "." gives a target without extension.
    const std::string bare = dir.file("pic");
    ASSERT_TRUE(plugin_test::writeTestPhoto(bare));
    EXPECT_EQ(processFile(widePath(bare), L""), CORVALLE_SAVE_FAILED);
    EXPECT_FALSE(fileExists(dir.file("Retouched/pic_retouched")));
}

TEST_F(ExportedLibrary, NonAsciiFoldersKeepTheirNames)
{
    createInstance();
    TempDir dir;
    // Two folders that a locale narrowing would both turn into "\xff".
    for (const std::string& folder : {std::string("\xc3\xa4"), std::string("\xe6\x97\xa5")}) {
        ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0700), 0);
        ASSERT_TRUE(plugin_test::writeTestPhoto(dir.file(folder + "/in.png")));
    }
    // With an empty output, the default Retouched folder goes inside the first folder.
    EXPECT_EQ(processFile(widePath(dir.path()) + L"/\u00e4/in.png", L""), CORVALLE_DONE);
    // An explicit output whose own file name is non-ASCII as well.
    EXPECT_EQ(processFile(widePath(dir.path()) + L"/\u65e5/in.png", widePath(dir.path()) + L"/\u65e5/\u00f6.png"),
              CORVALLE_DONE);
    EXPECT_TRUE(fileExists(dir.file("\xc3\xa4/Retouched/in_retouched.png")));
    EXPECT_TRUE(fileExists(dir.file("\xe6\x97\xa5/\xc3\xb6.png")));
    // No folder with the narrowed name was made.
    EXPECT_FALSE(fileExists(dir.file("\xff")));
}

TEST_F(ExportedLibrary, FileFailuresHaveTheirOwnCodesAndLoseNothing)
{
    createInstance();
    TempDir dir;
    const std::string input = dir.file("in.png");
    ASSERT_TRUE(plugin_test::writeTestPhoto(input));
    writeFile(dir.file("text.png"), "not an image");

    // A missing file and a file that is not an image both fail at loading.
    EXPECT_EQ(processFile(widePath(dir.file("missing.png")), L""), CORVALLE_LOAD_FAILED);
    EXPECT_EQ(processFile(widePath(dir.file("text.png")), L""), CORVALLE_LOAD_FAILED);
    // Characters that are not Unicode: refused before anything is made.
    EXPECT_EQ(processFile(widePath(input), widePath(dir.path()) + L"/" + wchar_t(0xD800) + L"/res.png"),
              CORVALLE_LOAD_FAILED);
    EXPECT_EQ(processFile(widePath(dir.path()) + L"/" + wchar_t(0x110000) + L".png", L""), CORVALLE_LOAD_FAILED);
    // None of these calls made the default Retouched folder, though two of them had empty outputs
    // that would name it.
    EXPECT_FALSE(isFolder(dir.file("Retouched")));

    // Folders are made one level deep.
    EXPECT_EQ(processFile(widePath(input), widePath(dir.file("no/such/res.png"))), CORVALLE_FOLDER_NOT_CREATED);

    // A format FreeImage cannot write: failure, and the file there is kept.
    writeFile(dir.file("res.xyz"), "keep");
    // FreeImage has no writer for .xyz: the call fails, and the existing file keeps its four
    // bytes.
    EXPECT_EQ(processFile(widePath(input), widePath(dir.file("res.xyz"))), CORVALLE_SAVE_FAILED);
    EXPECT_EQ(readFile(dir.file("res.xyz")), "keep");

    // After all of that the instance still retouches.
    EXPECT_EQ(processFile(widePath(input), widePath(dir.file("res.png"))), CORVALLE_DONE);
}

//-----------------------------------------------------------------------------
// What a call is given
//-----------------------------------------------------------------------------

TEST_F(ExportedLibrary, SettingsOutsideTheirRangesAreClampedAndNonFiniteOnesRefused)
{
    createInstance();
    const std::vector<float> original = plugin_test::testPhotoRgba();
    // Each call starts from a fresh copy of the original and must succeed, so the results compare
    // directly.
    const auto retouched = [&](float strength, float warmth) {
        std::vector<float> rgba = original;
        EXPECT_EQ(plugin->processImageFromArray(instance, rgba.data(), plugin_test::photoWidth,
                                                plugin_test::photoHeight, 0, false, nullptr, strength, warmth),
                  CORVALLE_DONE);
        return rgba;
    };
    const std::vector<float> strongest = retouched(2.0f, 0.5f);
    // 1e30 and 7 are clamped to 2 and 0.5. The pixels are the same, and the clamped values are
    // what the instance stores.
    EXPECT_EQ(retouched(1e30f, 7.0f), strongest);
    EXPECT_EQ(settingsJson(), R"({"Alpha1":2.0,"Alpha2":0.5,"Layer":0,"Scale":0})");
    // -3 and -1 clamp to 0 and 0, and strength 0 returns the input.
    EXPECT_EQ(retouched(-3.0f, -1.0f), original) << "strength 0 leaves the photo";
    EXPECT_EQ(settingsJson(), R"({"Alpha1":0.0,"Alpha2":0.0,"Layer":0,"Scale":0})");

    std::vector<float> rgba = original;
    ::testing::internal::CaptureStdout();
    // NaN is not clamped: it is refused with its line and leaves the array untouched.
    const int code = plugin->processImageFromArray(instance, rgba.data(), plugin_test::photoWidth,
                                                   plugin_test::photoHeight, 0, false, nullptr, NAN, 0.0f);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Invalid settings: strength nan is not a finite number\n");
    EXPECT_EQ(code, CORVALLE_INVALID_ARGUMENT);
    EXPECT_EQ(rgba, original);
}

TEST_F(ExportedLibrary, NonFiniteSamplesAreRetouchedAsTheirFiniteStandIns)
{
    createInstance();
    std::vector<float> holes = plugin_test::testPhotoRgba();
    std::vector<float> standIns = holes;
    // Every 13th pixel gets one non-finite channel, chosen by p % 3. At p = 0, red gets NaN and
    // the matching value in standIns is 0. At p = 13, green gets +inf, matched by 1. At p = 26,
    // blue gets -inf, matched by 0.
    for (size_t p = 0; p < holes.size() / 4; p += 13) {
        const int kind = int(p % 3);
        holes[p * 4 + size_t(kind)] = kind == 0 ? NAN : kind == 1 ? INFINITY : -INFINITY;
        standIns[p * 4 + size_t(kind)] = kind == 1 ? 1.0f : 0.0f;
    }
    for (std::vector<float>* rgba : {&holes, &standIns})
        ASSERT_EQ(plugin->processImageFromArray(instance, rgba->data(), plugin_test::photoWidth,
                                                plugin_test::photoHeight, 0, false, nullptr, 2.0f, 0.3f),
                  CORVALLE_DONE);
    // Retouched with the same settings, both arrays come out identical, so each non-finite value
    // was treated as the finite value standIns holds.
    EXPECT_EQ(holes, standIns);
}

TEST_F(ExportedLibrary, TheSamePhotoTwiceGivesTheSameResult)
{
    // 2000 x 2000: a half-length portrait (the bundle's estimate) is
    // predicted at k = 1, a close-up at k = 2, so a second photo taken for a
    // close-up comes out different.
    createInstance();
    // 2000 x 2000 pixels with 4 channels: 16,000,000 floats per copy.
    const std::vector<float> original = plugin_test::testPhotoRgba(2000, 2000);
    std::vector<float> first = original;
    std::vector<float> second = original;
    for (std::vector<float>* rgba : {&first, &second})
        ASSERT_EQ(plugin->processImageFromArray(instance, rgba->data(), 2000, 2000, 0, false, nullptr, 2.0f, 0.0f),
                  CORVALLE_DONE);
    EXPECT_NE(first, original);
    // EXPECT_TRUE reports only that the comparison failed, rather than printing both
    // 16,000,000-value arrays.
    EXPECT_TRUE(first == second);
}

TEST_F(ExportedLibrary, AFileHoldsTheRetouchedPhotoWhateverAnArrayCallLeft)
{
    createInstance();
    TempDir dir;
    const std::string input = dir.file("in.png");
    ASSERT_TRUE(plugin_test::writeTestPhoto(input));
    std::vector<float> rgba = plugin_test::testPhotoRgba();
    // An array call with the layer option off, then on, each followed by a file call at strength
    // 2. The file calls must give the same bytes either way.
    for (const bool layerOption : {false, true}) {
        std::vector<float> copy = rgba;
        ASSERT_EQ(plugin->processImageFromArray(instance, copy.data(), plugin_test::photoWidth,
                                                plugin_test::photoHeight, 0, layerOption, nullptr, 2.0f, 0.0f),
                  CORVALLE_DONE);
        EXPECT_EQ(processFile(widePath(input), widePath(dir.file(layerOption ? "after-layer.png" : "after-photo.png")),
                              2.0f),
                  CORVALLE_DONE);
    }
    // The option stays in the instance for the next array call.
    EXPECT_EQ(settingsJson(), R"({"Alpha1":2.0,"Alpha2":0.0,"Layer":1,"Scale":0})");
    const std::string photo = readFile(dir.file("after-photo.png"));
    EXPECT_FALSE(photo.empty());
    // The files are identical, so the option left by the array call does not reach a file's
    // result.
    EXPECT_EQ(readFile(dir.file("after-layer.png")), photo);
}

//-----------------------------------------------------------------------------
// Files that are refused, and the line each refusal prints
//-----------------------------------------------------------------------------

TEST_F(ExportedLibrary, InputsThatCannotBeTakenAreRefusedWithTheirReason)
{
    createInstance();
    TempDir dir;
    const std::string input = dir.file("in.jpg");
    // A 200 x 150 JPEG; its first two thirds are kept below as a truncated file.
    ASSERT_TRUE(plugin_test::writeTestPhoto(input, 200, 150, FIF_JPEG));
    const std::string whole = readFile(input);
    writeFile(dir.file("cut.jpg"), whole.substr(0, whole.size() * 2 / 3));
    // A PNG whose header declares 30000 x 30000 pixels. It is refused on the memory that size
    // would need.
    writeFile(dir.file("huge.png"), testing_support::pngDeclaring(30000, 30000));
    // A FIFO named like a PNG, expected to be refused as not a regular file.
    ASSERT_EQ(mkfifo(dir.file("fifo.png").c_str(), 0600), 0);
    writeFile(dir.file("text.png"), "not an image");

    struct Case {
        std::string input;
        std::string line;
    };
    // Each line is a prefix of what must be printed. For the cut file, the JPEG library's own
    // warning appears in parentheses.
    const std::vector<Case> cases = {
        {dir.file("missing.png"), "Error loading the image " + dir.file("missing.png") + ": No such file or directory"},
        {dir.file("fifo.png"), "Error loading the image " + dir.file("fifo.png") + ": it is not a regular file"},
        {dir.path(), "Error loading the image " + dir.path() + ": it is a folder"},
        {dir.file("text.png"), "Error loading the image " + dir.file("text.png") +
                                   ": it could not be read as PNG"},
        {dir.file("cut.jpg"), "Error loading the image " + dir.file("cut.jpg") +
                                  ": the file is damaged (Premature end of JPEG file)"},
        {dir.file("huge.png"), "Error loading the image " + dir.file("huge.png") +
                                   ": the photo (30000 x 30000 pixels) needs about"},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        const int code = processFile(widePath(c.input), L"");
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, CORVALLE_LOAD_FAILED) << c.input;
        EXPECT_EQ(printed.rfind(c.line, 0), 0u) << printed;
        // Exactly one line feed: each refusal prints one line and nothing else.
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    }
    EXPECT_FALSE(isFolder(dir.file("Retouched"))) << "nothing is made for a refused input";

    // A path that is not Unicode: one line, naming the path at fault.
    const std::wstring badOutput = widePath(dir.path()) + L"/" + wchar_t(0xD800) + L".png";
    ::testing::internal::CaptureStdout();
    // An output path with an unpaired surrogate is refused as a load failure. The line names the
    // output path, with the bad character printed as the bytes shown.
    EXPECT_EQ(plugin->processImageFromFile(instance, widePath(input).c_str(), badOutput.c_str(), 0, 0, nullptr, 1, 0),
              CORVALLE_LOAD_FAILED);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error in the output path " + dir.path() +
                                                           "/\xef\xbf\xbd.png: the path holds a character that is "
                                                           "not Unicode\n");
}

TEST_F(ExportedLibrary, TargetsThatCannotTakeThePhotoAreRefusedBeforeItIsComputed)
{
    createInstance();
    TempDir dir;
    const std::string input = dir.file("in.png");
    ASSERT_TRUE(plugin_test::writeTestPhoto(input));
    // A GIF input: with no output path its result would be a GIF too.
    const std::string gif = dir.file("in.gif");
    {
        // The PNG is reduced to a palette with Wu quantisation, because FreeImage saves GIF from
        // palette images. The ASSERT covers both the quantising and the save.
        const plugin_test::Bitmap rgb(FreeImage_Load(FIF_PNG, input.c_str(), 0));
        const plugin_test::Bitmap palette(rgb ? FreeImage_ColorQuantize(rgb.get(), FIQ_WUQUANT) : nullptr);
        ASSERT_TRUE(palette && FreeImage_Save(FIF_GIF, palette.get(), gif.c_str(), 0));
    }
    // Ordinary files named plain and Retouched stand where folders of those names would be made.
    writeFile(dir.file("plain"), "a file, not a folder");
    writeFile(dir.file("Retouched"), "a file, not a folder");

    struct Case {
        std::string input;
        std::string output;
        int code;
        std::string line;
    };
    // Most lines are checked only as prefixes; the second case also pins down the list of formats
    // written. The last case succeeds and prints the line about making its folder.
    const std::vector<Case> cases = {
        {gif, "", CORVALLE_SAVE_FAILED,
         "Error saving the image " + dir.file("Retouched/in_retouched.gif") +
             ": GIF is not among the formats written"},
        {input, dir.file("out.gif"), CORVALLE_SAVE_FAILED,
         "Error saving the image " + dir.file("out.gif") +
             ": GIF is not among the formats written; the formats written are PNG (.png), JPEG (.jpg), "
             "TIFF (.tif)"},
        {input, dir.file("new/out.pgm"), CORVALLE_SAVE_FAILED,
         "Error saving the image " + dir.file("new/out.pgm") + ": PGM is not among the formats written"},
        // A file where the output folder should be, or no folder to make it in.
        {input, dir.file("plain"), CORVALLE_FOLDER_NOT_CREATED,
         "Error creating output path " + dir.file("plain") + " (a file of that name is in the way)"},
        {input, dir.file("plain/out.png"), CORVALLE_FOLDER_NOT_CREATED,
         "Error creating output path " + dir.file("plain") + " (a file of that name is in the way)"},
        {input, dir.file("none/deeper/out.png"), CORVALLE_FOLDER_NOT_CREATED,
         "Error creating output path " + dir.file("none/deeper") + " (the folder it would be in does not exist)"},
        {input, "", CORVALLE_FOLDER_NOT_CREATED,
         "Error creating newPath " + dir.file("Retouched") + " (a file of that name is in the way)"},
        {input, dir.file("made/out.png"), CORVALLE_DONE,
         "Output path doesn't exists, creating output path " + dir.file("made")},
    };
    for (const Case& c : cases) {
        progressSeen.clear();
        ::testing::internal::CaptureStdout();
        const int code = processFile(widePath(c.input), widePath(c.output));
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, c.code) << c.output;
        EXPECT_EQ(printed.rfind(c.line, 0), 0u) << printed;
        if (code != CORVALLE_DONE) {
            // No progress on a failure shows the target was refused before anything was computed.
            EXPECT_TRUE(progressSeen.empty()) << c.output << ": nothing is computed";
        }
    }
    // The refused PGM target did not make its folder.
    EXPECT_FALSE(isFolder(dir.file("new")));
    // The files in the way are left as they were.
    EXPECT_EQ(readFile(dir.file("plain")), "a file, not a folder");
    EXPECT_EQ(readFile(dir.file("Retouched")), "a file, not a folder");
    EXPECT_EQ(plugin_test::imageFileSize(dir.file("made/out.png")).width, plugin_test::photoWidth);
}

TEST_F(ExportedLibrary, ABackslashIsPartOfAFileName)
{
    createInstance();
    TempDir dir;
    const std::string input = dir.file("x\\y.png");
    ASSERT_TRUE(plugin_test::writeTestPhoto(input));
    // The backslash stays part of the name, in the default target and in an explicit one, rather
    // than separating folders.
    EXPECT_EQ(processFile(widePath(input), L""), CORVALLE_DONE);
    EXPECT_TRUE(fileExists(dir.file("Retouched/x\\y_retouched.png")));
    EXPECT_EQ(processFile(widePath(input), widePath(dir.file("a\\b.png"))), CORVALLE_DONE);
    EXPECT_TRUE(fileExists(dir.file("a\\b.png")));
}

TEST_F(ExportedLibrary, AReplacedFileKeepsItsModeAndALongNameIsWritten)
{
    createInstance();
    TempDir dir;
    const std::string input = dir.file("in.png");
    ASSERT_TRUE(plugin_test::writeTestPhoto(input));
    const std::string existing = dir.file("existing.png");
    writeFile(existing, "old");
    // Mode 0604 before the file is replaced; the written file keeps exactly those permission bits.
    ASSERT_EQ(chmod(existing.c_str(), 0604), 0);
    EXPECT_EQ(processFile(widePath(input), widePath(existing)), CORVALLE_DONE);
    struct stat st;
    ASSERT_EQ(stat(existing.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(plugin_test::imageFileSize(existing).width, plugin_test::photoWidth);

    // 83 characters of 3 bytes and ".png": 253 of the 255 bytes a name may have.
    const std::wstring longName = widePath(dir.path()) + L"/" + std::wstring(83, L'\u65e5') + L".png";
    EXPECT_EQ(processFile(widePath(input), longName), CORVALLE_DONE);
    std::string utf8Name;
    for (int i = 0; i < 83; ++i)
        utf8Name += "\xe6\x97\xa5";
    EXPECT_EQ(plugin_test::imageFileSize(dir.file(utf8Name + ".png")).width, plugin_test::photoWidth);

    // A write-protected file is not replaced; root may write anything, so
    // only an ordinary user sees the refusal here (the writer's own test
    // drops to one).
    if (getuid() != 0) {
        ASSERT_EQ(chmod(existing.c_str(), 0444), 0);
        const std::string before = readFile(existing);
        // Refused with the save-failure code, and the old bytes stay.
        EXPECT_EQ(processFile(widePath(input), widePath(existing)), CORVALLE_SAVE_FAILED);
        EXPECT_EQ(readFile(existing), before);
    }
}

//-----------------------------------------------------------------------------
// Limits of the process: disk and memory
//-----------------------------------------------------------------------------

TEST_F(ExportedLibrary, AFullDiskFailsTheCallAndKeepsTheFileThatWasThere)
{
    TempDir dir;
    const std::string input = dir.file("in.png");
    ASSERT_TRUE(plugin_test::writeTestPhoto(input, 400, 300));
    // Three formats, each prefilled with text that must survive a failed write.
    const char* const targets[] = {"out.png", "out.tif", "out.jpg"};
    for (const char* target : targets)
        writeFile(dir.file(target), "the photo that was there");

    // In a child: a file size limit fails writes as a full disk does. The
    // instance is made, and every OpenCL program built and cached, first.
    const int status = testing_support::runInChild([&] {
        CorvalleInstance* child = plugin->createInstance();
        if (!child)
            return 10;
        // A first call without any limit writes warm.png. Codes 10 to 12 mark setup failures, kept
        // apart from the bitmask of 1, 2 and 4 below, which is at most 7.
        if (plugin->processImageFromFile(child, widePath(input).c_str(), widePath(dir.file("warm.png")).c_str(), 0, 0,
                                         nullptr, 1, 0) != CORVALLE_DONE)
            return 11;
        // By default, SIGXFSZ ends the process when a write passes the limit. With it ignored, the
        // write fails with EFBIG, which prints as "File too large".
        signal(SIGXFSZ, SIG_IGN);
        // 8192 bytes as both the soft and the hard limit, below what the writes need, as the
        // expected failures show.
        const rlimit limit{8192, 8192};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 12;
        // Bits are or-ed across all three targets, so a wrong code and a changed file on any
        // target give 1 | 4 = 5.
        int failures = 0;
        for (const char* target : targets) {
            ::testing::internal::CaptureStdout();
            const int code = plugin->processImageFromFile(child, widePath(input).c_str(), widePath(dir.file(target)).c_str(),
                                                          0, 0, recordProgress, 1, 0);
            const std::string printed = ::testing::internal::GetCapturedStdout();
            if (code != CORVALLE_SAVE_FAILED)
                failures |= 1;
            if (printed.find("Error saving the image " + dir.file(target) + ": the file could not be written "
                             "(File too large)") == std::string::npos)
                failures |= 2;
            if (readFile(dir.file(target)) != "the photo that was there")
                failures |= 4;
        }
        plugin->clearInstance(child);
        return failures;
    });
    EXPECT_EQ(status, 0) << "1: not code 33, 2: no reason printed, 4: the old file changed";
    // The parent reads out.png again after the child has ended.
    EXPECT_EQ(readFile(dir.file("out.png")), "the photo that was there");
}

// Without a progress callback the call draws its own bar on standard output,
// redrawn in place; the line it is on ends with the computation, so what the
// caller prints next, or the call's own failure line, starts a line of its own.
TEST_F(ExportedLibrary, TheDefaultProgressBarEndsItsLine)
{
    TempDir dir;
    const std::string input = dir.file("in.png");
    ASSERT_TRUE(plugin_test::writeTestPhoto(input, 400, 300));
    const int status = testing_support::runInChild([&] {
        CorvalleInstance* child = plugin->createInstance();
        CHILD_CHECK(child != nullptr);
        struct Case {
            const char* name;
            rlimit fileSize;
            int code;
            const char* lastLine;
        };
        // A file size limit fails the write, after the computation, as a
        // full disk does.
        const Case cases[] = {
            {"written", {RLIM_INFINITY, RLIM_INFINITY}, CORVALLE_DONE, nullptr},
            {"not written", {8192, 8192}, CORVALLE_SAVE_FAILED, "Error saving the image "},
        };
        signal(SIGXFSZ, SIG_IGN);
        for (const Case& c : cases) {
            // The unlimited case runs first, because once the hard limit is lowered to 8192, an
            // unprivileged process cannot raise it again.
            CHILD_CHECK(setrlimit(RLIMIT_FSIZE, &c.fileSize) == 0);
            ::testing::internal::CaptureStdout();
            const int code = plugin->processImageFromFile(child, widePath(input).c_str(),
                                                          widePath(dir.file("out.png")).c_str(), 0, 0, nullptr, 1, 0);
            const std::string printed = ::testing::internal::GetCapturedStdout();
            std::fprintf(stderr, "%s: code %d, printed \"%s\"\n", c.name, code, printed.c_str());
            CHILD_CHECK(code == c.code);
            // The bar reached 100 % in both cases, since the failure comes after the computation.
            CHILD_CHECK(printed.find("] 100 %") != std::string::npos);
            // The output ends with a line feed, so the bar's line is closed.
            CHILD_CHECK(!printed.empty() && printed.back() == '\n');
            if (c.lastLine) {
                // Finds the start of the last line by searching back from the byte before the
                // final line feed. For "bar\nError…\n", the line feed found is the one after bar,
                // and +1 is where Error begins. If none is found, npos + 1 wraps to 0.
                const size_t lineStart = printed.rfind('\n', printed.size() - 2) + 1;
                CHILD_CHECK(printed.compare(lineStart, std::strlen(c.lastLine), c.lastLine) == 0);
            }
        }
        plugin->clearInstance(child);
        return 0;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(ExportedLibrary, APhotoTooLargeForTheAddressSpaceIsRefusedWithAMessage)
{
    // GTEST_SKIP records the test as skipped rather than passed or failed.
    if (!testing_support::addressSpaceLimitsTestable())
        GTEST_SKIP() << "the sanitizers' shadow memory fills the address space";
    TempDir dir;
    const std::string input = dir.file("large.png");
    ASSERT_TRUE(plugin_test::writeTestPhoto(input, 3000, 2000));
    const int status = testing_support::runInChild([&] {
        CorvalleInstance* child = plugin->createInstance();
        if (!child)
            return 10;
        // Room for the caller's array and the engine's copy of it, little more.
        std::vector<float> rgba = plugin_test::testPhotoRgba(3000, 2000);
        // 200 << 20 is 209,715,200 bytes. The array already takes 3000 x 2000 x 4 floats,
        // 96,000,000 bytes, so a second copy fits, with little room left.
        if (!testing_support::limitAddressSpace(200ull << 20))
            return 11;
        int failures = 0;
        ::testing::internal::CaptureStdout();
        // Both entries must refuse, each with its own code and a line giving the size and the
        // memory it needs.
        if (plugin->processImageFromFile(child, widePath(input).c_str(), L"", 0, 0, nullptr, 1, 0) != CORVALLE_LOAD_FAILED)
            failures |= 1;
        if (plugin->processImageFromArray(child, rgba.data(), 3000, 2000, 0, false, nullptr, 1, 0) !=
            CORVALLE_IMAGE_NOT_ACCEPTED)
            failures |= 2;
        const std::string printed = ::testing::internal::GetCapturedStdout();
        if (printed.find("Error loading the image " + input + ": the photo (3000 x 2000 pixels) needs about") ==
            std::string::npos)
            failures |= 4;
        if (printed.find("Error loading the image from buffer: the photo (3000 x 2000 pixels) needs about") ==
            std::string::npos)
            failures |= 8;
        // Bits 1 and 2 stand for the codes, 4 and 8 for the lines; 10 and 11 mark setup failures.
        return failures;
    });
    EXPECT_EQ(status, 0) << "1: file not refused, 2: array not refused, 4 and 8: no message";
    // The refused file call made no default folder.
    EXPECT_FALSE(isFolder(dir.file("Retouched")));
}

} // namespace
