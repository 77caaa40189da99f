// The exported functions as an embedding application sees them: Corvalle.so
// loaded with dlopen, its real engine and networks, files in temporary
// folders. (The same paths run from Python in exported_client.py; this
// binary also runs in the sanitizer builds.)
#include "tests/filter/plugin_test_images.h"
#include "tests/support/test_support.h"
#include "tools/corvalle_retouch/plugin_library.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using testing_support::fileExists;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

bool isFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<float> progressSeen;

void recordProgress(void* /*context*/, float percent)
{
    progressSeen.push_back(percent);
}

class ExportedLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        plugin = PluginLibrary::open(CORVALLE_PLUGIN_PATH, error);
        ASSERT_NE(plugin, nullptr) << error;
    }

    void TearDown() override
    {
        if (plugin && instance)
            plugin->clearInstance(instance);
    }

    void createInstance()
    {
        instance = plugin->createInstance();
        ASSERT_NE(instance, nullptr) << "the bundle's networks did not load";
    }

    std::string settingsJson()
    {
        char buffer[100];
        plugin->getSettingsInJson(instance, buffer, int32_t(sizeof(buffer)));
        return buffer;
    }

    int processFile(const std::wstring& input, const std::wstring& output, float strength = 1.0f)
    {
        return plugin->processImageFromFile(instance, input.c_str(), output.c_str(), 0, 0, recordProgress, strength,
                                            0.0f);
    }

    std::unique_ptr<PluginLibrary> plugin;
    CorvalleInstance* instance = nullptr;
};

std::wstring wide(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

//-----------------------------------------------------------------------------
// Arguments
//-----------------------------------------------------------------------------

TEST_F(ExportedLibrary, NeedsNoInstanceToRefuseNullAndAnswerItsVersion)
{
    EXPECT_EQ(plugin->getPluginVersion(), 1019);
    std::vector<float> rgba = plugin_test::testPhotoRgba();
    EXPECT_EQ(plugin->processImageFromFile(nullptr, L"/a.png", L"", 0, 0, nullptr, 1, 0), CORVALLE_INVALID_ARGUMENT);
    EXPECT_EQ(plugin->processImageFromArray(nullptr, rgba.data(), 4, 4, 0, false, nullptr, 1, 0),
              CORVALLE_INVALID_ARGUMENT);
    EXPECT_EQ(plugin->showPluginWithImage(nullptr, rgba.data(), 4, 4), CORVALLE_INVALID_ARGUMENT);
    EXPECT_EQ(plugin->setSettingsFromJson(nullptr, "{}"), CORVALLE_INVALID_ARGUMENT);
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    plugin->getSettingsInJson(nullptr, buffer, int32_t(sizeof(buffer)));
    EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string(sizeof(buffer), '\0'));
    plugin->clearInstance(nullptr);
}

TEST_F(ExportedLibrary, RefusesNullPointersAndImagesThatDoNotFitWithoutTouchingTheArray)
{
    createInstance();
    std::vector<float> rgba = plugin_test::testPhotoRgba();
    const std::vector<float> original = rgba;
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
    for (const Size size : {Size{0, 4}, Size{4, 0}, Size{intMax + 1, 1}, Size{intMax, intMax}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        EXPECT_EQ(plugin->processImageFromArray(instance, rgba.data(), size.width, size.height, 0, false, nullptr, 1, 0),
                  CORVALLE_BAD_ARRAY_SIZE);
        // Its own code: 1 would mean that the user applied.
        EXPECT_EQ(plugin->showPluginWithImage(instance, rgba.data(), size.width, size.height),
                  CORVALLE_BAD_WINDOW_IMAGE);
    }
    EXPECT_EQ(rgba, original);
}

TEST_F(ExportedLibrary, NoInstanceWithoutAnOpenClDevice)
{
    // The ICD loader reads its vendor folder at the first OpenCL call, which
    // this child makes.
    TempDir noVendors;
    const int status = testing_support::runInChild([&] {
        setenv("OCL_ICD_VENDORS", noVendors.path().c_str(), 1);
        CorvalleInstance* none = plugin->createInstance();
        plugin->clearInstance(none);
        return none == nullptr ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

//-----------------------------------------------------------------------------
// Settings JSON
//-----------------------------------------------------------------------------

TEST_F(ExportedLibrary, SettingsJsonIsCutToTheBufferAndOnlyChecksTextHandedIn)
{
    createInstance();
    const std::string json = R"({"Alpha1":1.0,"Alpha2":0.0,"Layer":0,"Scale":-1})";
    EXPECT_EQ(settingsJson(), json);

    for (const int32_t size : {1, 5, 100}) {
        std::vector<char> buffer(size_t(size) + 1, 'x');
        plugin->getSettingsInJson(instance, buffer.data(), size);
        const std::string expected = json.substr(0, size_t(size) - 1);
        EXPECT_EQ(std::string(buffer.data()), expected) << "size " << size;
        // Zeroed to its end, and not a byte beyond it.
        EXPECT_EQ(std::string(buffer.data() + expected.size(), size_t(size) - expected.size()),
                  std::string(size_t(size) - expected.size(), '\0'));
        EXPECT_EQ(buffer[size_t(size)], 'x');
    }
    char untouched = 'x';
    plugin->getSettingsInJson(instance, &untouched, 0);
    EXPECT_EQ(untouched, 'x');

    EXPECT_EQ(plugin->setSettingsFromJson(instance, "{"), -1);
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
    ASSERT_EQ(plugin->processImageFromArray(instance, rgba.data(), width, height, 0, false, nullptr, 0.0f, 0.0f),
              CORVALLE_DONE);
    EXPECT_EQ(rgba, original);

    // The soft-light layer: mid-grey plus the effect, alpha 1.
    rgba = original;
    ASSERT_EQ(plugin->processImageFromArray(instance, rgba.data(), width, height, 2, true, nullptr, 0.5f, 0.25f),
              CORVALLE_DONE);
    EXPECT_EQ(settingsJson(), R"({"Alpha1":0.5,"Alpha2":0.25,"Layer":1,"Scale":2})");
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
    ASSERT_EQ(plugin->processImageFromArray(instance, rgba.data(), width, height, 0, false, nullptr, 2.0f, 0.5f),
              CORVALLE_DONE);
    EXPECT_NE(rgba, original);
    for (size_t p = 0; p < rgba.size(); p += 4) {
        ASSERT_EQ(rgba[p + 3], 1.0f);
        for (int c = 0; c < 3; ++c)
            ASSERT_TRUE(rgba[p + size_t(c)] >= 0.0f && rgba[p + size_t(c)] <= 1.0f);
    }
    EXPECT_EQ(settingsJson(), R"({"Alpha1":2.0,"Alpha2":0.5,"Layer":0,"Scale":0})");

    // A photo of at most 4 x 4 pixels is never predicted: no result, and the
    // caller's pixels stay as they were rather than passing for retouched.
    std::vector<float> tiny(4 * 4 * 4, 0.25f);
    EXPECT_EQ(plugin->processImageFromArray(instance, tiny.data(), 4, 4, 0, false, nullptr, 2.0f, 0.0f),
              CORVALLE_NO_OUTPUT);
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
    EXPECT_EQ(plugin->showPluginWithImage(instance, rgba.data(), plugin_test::photoWidth, plugin_test::photoHeight),
              CORVALLE_NOT_APPLIED);
    EXPECT_EQ(rgba, original);
    // The window's verdict must not stop the next prediction.
    EXPECT_EQ(plugin->processImageFromArray(instance, rgba.data(), plugin_test::photoWidth, plugin_test::photoHeight,
                                            0, false, nullptr, 0.0f, 0.0f),
              CORVALLE_DONE);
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

    progressSeen.clear();
    EXPECT_EQ(processFile(wide(input), L""), CORVALLE_DONE);
    const plugin_test::LoadedImage written = plugin_test::imageFileSize(dir.file("Retouched/in_retouched.png"));
    EXPECT_EQ(written.width, plugin_test::photoWidth);
    EXPECT_EQ(written.height, plugin_test::photoHeight);
    ASSERT_FALSE(progressSeen.empty());
    for (const float percent : progressSeen)
        EXPECT_TRUE(percent >= 0.0f && percent <= 100.0f) << percent;

    // No "." anywhere: a folder, made, and nothing processed.
    EXPECT_EQ(processFile(wide(input), wide(dir.file("out"))), CORVALLE_OUTPUT_IS_FOLDER);
    EXPECT_TRUE(isFolder(dir.file("out")));

    EXPECT_EQ(processFile(wide(input), wide(dir.file("made/res.tif"))), CORVALLE_DONE);
    EXPECT_EQ(plugin_test::imageFileSize(dir.file("made/res.tif")).width, plugin_test::photoWidth);

    // A "." in a folder name makes a target file "c", whose missing extension
    // names no format: the save fails and says so.
    EXPECT_EQ(processFile(wide(input), wide(dir.file("a.b/c"))), CORVALLE_SAVE_FAILED);
    EXPECT_TRUE(isFolder(dir.file("a.b")));
    EXPECT_FALSE(fileExists(dir.file("a.b/c")));

    // An input without any "." gives a target without extension.
    const std::string bare = dir.file("pic");
    ASSERT_TRUE(plugin_test::writeTestPhoto(bare));
    EXPECT_EQ(processFile(wide(bare), L""), CORVALLE_SAVE_FAILED);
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
    EXPECT_EQ(processFile(wide(dir.path()) + L"/\u00e4/in.png", L""), CORVALLE_DONE);
    EXPECT_EQ(processFile(wide(dir.path()) + L"/\u65e5/in.png", wide(dir.path()) + L"/\u65e5/\u00f6.png"),
              CORVALLE_DONE);
    EXPECT_TRUE(fileExists(dir.file("\xc3\xa4/Retouched/in_retouched.png")));
    EXPECT_TRUE(fileExists(dir.file("\xe6\x97\xa5/\xc3\xb6.png")));
    EXPECT_FALSE(fileExists(dir.file("\xff")));
}

TEST_F(ExportedLibrary, FileFailuresHaveTheirOwnCodesAndLoseNothing)
{
    createInstance();
    TempDir dir;
    const std::string input = dir.file("in.png");
    ASSERT_TRUE(plugin_test::writeTestPhoto(input));
    writeFile(dir.file("text.png"), "not an image");

    EXPECT_EQ(processFile(wide(dir.file("missing.png")), L""), CORVALLE_LOAD_FAILED);
    EXPECT_EQ(processFile(wide(dir.file("text.png")), L""), CORVALLE_LOAD_FAILED);
    // Characters that are not Unicode: refused before anything is made.
    EXPECT_EQ(processFile(wide(input), wide(dir.path()) + L"/" + wchar_t(0xD800) + L"/res.png"),
              CORVALLE_LOAD_FAILED);
    EXPECT_EQ(processFile(wide(dir.path()) + L"/" + wchar_t(0x110000) + L".png", L""), CORVALLE_LOAD_FAILED);
    EXPECT_FALSE(isFolder(dir.file("Retouched")));

    // Folders are made one level deep.
    EXPECT_EQ(processFile(wide(input), wide(dir.file("no/such/res.png"))), CORVALLE_FOLDER_NOT_CREATED);

    // A format FreeImage cannot write: failure, and the file there is kept.
    writeFile(dir.file("res.xyz"), "keep");
    EXPECT_EQ(processFile(wide(input), wide(dir.file("res.xyz"))), CORVALLE_SAVE_FAILED);
    EXPECT_EQ(readFile(dir.file("res.xyz")), "keep");

    // After all of that the instance still retouches.
    EXPECT_EQ(processFile(wide(input), wide(dir.file("res.png"))), CORVALLE_DONE);
}

} // namespace
