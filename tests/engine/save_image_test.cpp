// Saving the result to a file: the steps, the file that comes out, metadata
// and profile, and every failure ending idle with a toast.
#include "engine/FreeImageLibrary.h"
#include "engine/ImGuiToast.h"
#include "engine/PhotoEngine.h"
#include "engine/PngMetadata.h"
#include "engine/SaveFormats.h"
#include "tests/engine/output_test_engine.h"
#include "tests/engine/test_images.h"
#include "tests/support/icc_profiles.h"
#include "tests/support/test_support.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

using engine_test::OutputTestEngine;
using engine_test::toastTexts;
using testing_support::TempDir;

namespace {

// A photo as the hosts hand it over: 4 x 3, every channel of pixel p = p / 12.
constexpr int kWidth = 4;
// 4 x 3 gives 12 pixels, so the last pixel is 11 / 12.
constexpr int kHeight = 3;

struct Loaded {
    FreeImageBitmap bitmap;
    std::string path;
    // The file is opened by the type FreeImage detects from its content. The path is kept because
    // profile() has to reopen PNG files.
    explicit Loaded(const std::string& file, int flags = 0)
        : bitmap(FreeImage_Load(FreeImage_GetFileType(file.c_str(), 0), file.c_str(), flags)), path(file)
    {
    }
    std::vector<unsigned char> profile() const
    {
        // FreeImage's PNG loader leaves the iCCP chunk out.
        if (FreeImage_GetFileType(path.c_str(), 0) == FIF_PNG) {
            std::FILE* file = std::fopen(path.c_str(), "rb");
            // A file that cannot be opened gives an empty profile, the same as one without a
            // profile.
            if (!file)
                return {};
            std::vector<unsigned char> profile = pngIccProfile(file);
            std::fclose(file);
            return profile;
        }
        FIICCPROFILE* icc = FreeImage_GetICCProfile(bitmap.get());
        // A missing, empty or zero-sized profile all give an empty vector.
        if (!icc || !icc->data || icc->size <= 0)
            return {};
        const auto* bytes = static_cast<const unsigned char*>(icc->data);
        return std::vector<unsigned char>(bytes, bytes + icc->size);
    }
};

// Each test gets a temporary folder and a standalone engine with its settings section set.
class Saving : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine.standaloneMode = true;
        engine.settingsSection = "Corvalle Mirevo";
        // Notifications are cleared on both sides of each test, so toastTexts() sees only this
        // test's toasts.
        ImGui::RemoveAllNotifications();
    }
    void TearDown() override { ImGui::RemoveAllNotifications(); }

    void loadHostPhoto(OutputTestEngine& target)
    {
        ASSERT_TRUE(target.LoadTexture(engine_test::newGradientPhoto(kWidth, kHeight), kWidth, kHeight, 3));
    }

    // This is the state in which every save has to end, whether it worked or not: no save or step
    // in progress, not busy, no status text, and both the output bitmap and the output data
    // released.
    void expectIdle(const OutputTestEngine& e, const std::string& label)
    {
        EXPECT_FALSE(e.saving) << label;
        EXPECT_EQ(e.saveStep, -1) << label;
        EXPECT_FALSE(e.busy) << label;
        EXPECT_TRUE(e.statusText.empty()) << label;
        EXPECT_EQ(e.imageHandler.outputBitmap, nullptr) << label;
        EXPECT_EQ(e.imageHandler.outputData, nullptr) << label;
    }

    // Saves the loaded photo as `name` in the folder; the profile the saved
    // file carries, or none (with a failure) when it was not written.
    std::optional<std::vector<unsigned char>> savedProfile(const char* name)
    {
        const std::string path = folder.file(name);
        // The earlier file is removed so that a save that fails cannot leave a stale file here to
        // be read back.
        std::remove(path.c_str());
        engine.SaveImage(path, false, true, engine_test::quietProgress);
        if (!engine.saveWritten) {
            // This is a non-fatal failure. nullopt never equals a vector, so the caller's
            // EXPECT_EQ fails as well and names the case.
            ADD_FAILURE() << "not saved: " << engine.saveError;
            return std::nullopt;
        }
        const Loaded saved(path);
        if (!saved.bitmap) {
            ADD_FAILURE() << "the saved file does not open";
            return std::nullopt;
        }
        // An empty vector means the file was saved without a profile, which is not the same as
        // nullopt, a failed save.
        return saved.profile();
    }

    TempDir folder;
    OutputTestEngine engine;
};


} // namespace

TEST_F(Saving, SynchronousSaveWritesTheFileBeforeReturning)
{
    loadHostPhoto(engine);
    const std::string path = folder.file("result.png");
    // The third argument, true, makes the save run to its end inside this call.
    engine.SaveImage(path, false, true, engine_test::quietProgress);

    EXPECT_TRUE(engine.saveWritten);
    EXPECT_FLOAT_EQ(engine.progress, 1.0f);
    expectIdle(engine, "after the save");
    EXPECT_TRUE(toastTexts().empty());

    Loaded saved(path);
    ASSERT_NE(saved.bitmap, nullptr);
    ASSERT_EQ(FreeImage_GetWidth(saved.bitmap.get()), unsigned(kWidth));
    ASSERT_EQ(FreeImage_GetHeight(saved.bitmap.get()), unsigned(kHeight));
    // Top-left is pixel 0 (black), bottom-right pixel 11: trunc(11/12 * 255) = 233.
    RGBQUAD colour{};
    // FreeImage counts y from the bottom, so y = kHeight - 1 is the top row and y = 0 the bottom.
    FreeImage_GetPixelColor(saved.bitmap.get(), 0, kHeight - 1, &colour);
    EXPECT_EQ(colour.rgbRed, 0);
    FreeImage_GetPixelColor(saved.bitmap.get(), kWidth - 1, 0, &colour);
    EXPECT_EQ(colour.rgbRed, 233);
    EXPECT_EQ(colour.rgbBlue, 233);
}

TEST_F(Saving, AWindowAdvancesOneStepPerCall)
{
    loadHostPhoto(engine);
    const std::string path = folder.file("result.jpg");
    // With the third argument false, the call only arms the save; the window then advances it one
    // step at a time.
    engine.SaveImage(path, false, false, engine_test::quietProgress);
    EXPECT_TRUE(engine.saving);
    EXPECT_TRUE(engine.busy);
    EXPECT_EQ(engine.saveStep, 0);
    EXPECT_EQ(engine.updateCalls, 0) << "nothing is computed until the window runs a step";

    // Each of the first three steps adds 0.25. The fourth step writes the file and sets the
    // progress to 1.
    const float expectedProgress[] = {0.25f, 0.5f, 0.75f};
    for (int step = 0; step < 3; ++step) {
        engine.UpdateSave(false);
        EXPECT_EQ(engine.saveStep, step + 1);
        EXPECT_FLOAT_EQ(engine.progress, expectedProgress[step]);
        EXPECT_TRUE(engine.saving);
        // No step before the last one writes the file.
        EXPECT_FALSE(testing_support::fileExists(path)) << "step " << step;
    }
    EXPECT_EQ(engine.statusText, "Saving.. ");

    engine.UpdateSave(false);
    EXPECT_TRUE(engine.saveWritten);
    EXPECT_TRUE(testing_support::fileExists(path));
    EXPECT_FLOAT_EQ(engine.progress, 1.0f);
    expectIdle(engine, "after the last step");
    // The photo is computed once over the whole save, not once per step.
    EXPECT_EQ(engine.updateCalls, 1);
}

TEST_F(Saving, PngAlphaIsTheLayersOnlyForALayerSavedStandalone)
{
    struct Case {
        bool standalone;
        bool layerOption;
        int expectedAlpha;
    };
    // The layer's alpha 0.25 becomes trunc(0.25 * 255) = 63.
    const Case cases[] = {{true, true, 63}, {true, false, 255}, {false, true, 255}, {false, false, 255}};
    for (const Case& c : cases) {
        OutputTestEngine e;
        e.standaloneMode = c.standalone;
        e.layerAlpha = 0.25f;
        bool layer = c.layerOption;
        e.SetMask(layer);
        loadHostPhoto(e);
        const std::string path = folder.file("alpha.png");
        e.SaveImage(path, false, true, engine_test::quietProgress);
        ASSERT_TRUE(e.saveWritten);

        // FreeImage writes an opaque 32-bit bitmap as RGB without alpha.
        const FreeImageBitmap saved(FreeImage_ConvertTo32Bits(Loaded(path).bitmap.get()));
        ASSERT_NE(saved, nullptr);
        RGBQUAD colour{};
        FreeImage_GetPixelColor(saved.get(), 1, 1, &colour);
        EXPECT_EQ(colour.rgbReserved, c.expectedAlpha) << "standalone " << c.standalone << " layer " << c.layerOption;
        if (c.layerOption) {
            EXPECT_EQ(colour.rgbGreen, 127) << "the layer's mid-grey";
        }
    }
}

TEST_F(Saving, EveryFailureEndsIdleWithAToast)
{
    struct Case {
        const char* name;
        std::function<void(OutputTestEngine&)> arrange;
        std::string target;
        std::string toast;
        bool computes;
    };
    // A folder that does not exist and a directory named like the target give one write failure
    // and one refusal.
    const std::string missingFolder = folder.file("missing/result.png");
    const std::string folderInTheWay = folder.file("taken.png");
    std::filesystem::create_directory(folderInTheWay);
    // `computes` tells whether the photo was computed before the failure. Format and name checks
    // refuse before the computation; a failed computation or a failed write comes after it.
    const Case cases[] = {
        {"no photo", [](OutputTestEngine&) {}, folder.file("a.png"),
         "Saving failed! | Can't save the image - image data missing. Please check that you have enough RAM "
         "available",
         false},
        {"computation failed", [](OutputTestEngine& e) { e.computeSucceeds = false; }, folder.file("b.png"),
         "Saving failed! | Can't save the image - Failed to prepare image for saving.", true},
        {"folder missing", nullptr, missingFolder,
         "Saving failed! | Image not saved - the file could not be written: " + missingFolder +
             ": the folder does not take a new file (No such file or directory)",
         true},
        // Refused before the photo is computed, naming the formats written.
        {"unknown format", nullptr, folder.file("c.unknown"),
         "Saving failed! | Can't save the image - " + folder.file("c.unknown") +
             ": the file name has no extension of an image format; the formats written are " + writtenFormatsText(),
         false},
        {"palette-only format", nullptr, folder.file("d.gif"),
         "Saving failed! | Can't save the image - " + folder.file("d.gif") +
             ": GIF is not among the formats written; the formats written are " + writtenFormatsText(),
         false},
        {"grey format", nullptr, folder.file("e.pgm"),
         "Saving failed! | Can't save the image - " + folder.file("e.pgm") +
             ": PGM is not among the formats written; the formats written are " + writtenFormatsText(),
         false},
        {"a format read but not written", nullptr, folder.file("f.exr"),
         "Saving failed! | Can't save the image - " + folder.file("f.exr") +
             ": EXR is not among the formats written; the formats written are " + writtenFormatsText(),
         false},
        {"a folder in the way", nullptr, folderInTheWay,
         "Saving failed! | Can't save the image - " + folderInTheWay + ": a folder of that name is there", false},
    };
    for (const Case& c : cases) {
        ImGui::RemoveAllNotifications();
        OutputTestEngine e;
        if (c.arrange)
            c.arrange(e);
        // The "no photo" case is the only one that loads nothing.
        if (std::string(c.name) != "no photo")
            loadHostPhoto(e);
        e.SaveImage(c.target, false, true, engine_test::quietProgress);

        EXPECT_FALSE(e.saveWritten) << c.name;
        EXPECT_FALSE(e.saveError.empty()) << c.name;
        EXPECT_EQ(e.updateCalls, c.computes ? 1 : 0) << c.name;
        expectIdle(e, c.name);
        EXPECT_EQ(toastTexts(), std::vector<std::string>{c.toast}) << c.name;
        // The directory standing in the way exists under the target's name, so it is left out of
        // the file check.
        if (c.target != folderInTheWay) {
            EXPECT_FALSE(testing_support::fileExists(c.target)) << c.name;
        }
    }
    // After every case, only the directory made for the test is left in the folder.
    EXPECT_EQ(testing_support::folderEntries(folder.path()), std::set<std::string>{"taken.png"})
        << "no partial file is left behind";
}

TEST_F(Saving, AFailedWriteLeavesTheFileThatWasThere)
{
    loadHostPhoto(engine);
    // FreeImage's GIF writer refuses a 24-bit bitmap after the target was opened.
    const std::string path = folder.file("keep.gif");
    // The target exists beforehand, so the test can show that a failed write does not touch it.
    testing_support::writeFile(path, "earlier content");
    engine.SaveImage(path, false, true, engine_test::quietProgress);

    EXPECT_FALSE(engine.saveWritten);
    expectIdle(engine, "after the failed write");
    EXPECT_EQ(testing_support::readFile(path), "earlier content");
    EXPECT_EQ(testing_support::folderEntries(folder.path()), std::set<std::string>{"keep.gif"});

    // A later save goes ahead as usual and replaces a file that is there.
    const std::string png = folder.file("keep.png");
    testing_support::writeFile(png, "earlier content");
    // A save that works replaces an existing file of the same name.
    engine.SaveImage(png, false, true, engine_test::quietProgress);
    EXPECT_TRUE(engine.saveWritten);
    EXPECT_NE(Loaded(png).bitmap, nullptr);
}

TEST_F(Saving, VerboseSaveAndDefaultProgressWriteToTheConsole)
{
    const std::string source = folder.file("source.png");
    ASSERT_TRUE(engine_test::writeMarkerImage(source, engine_test::FileKind::Png8, kWidth, kHeight));
    // The photo is loaded from a file so that the verbose header has a path to name.
    ASSERT_TRUE(engine.LoadMainTextureFromFile(source));

    ::testing::internal::CaptureStdout();
    // A null progress callback falls back to the console bar, which is drawn to standard output.
    engine.SaveImage(folder.file("result.png"), true, true, nullptr);
    const std::string console = ::testing::internal::GetCapturedStdout();

    EXPECT_TRUE(engine.saveWritten);
    EXPECT_EQ(console.rfind("File: " + source + "\nSize: 4x3\n", 0), 0u) << console;
    // The bar's line is ended once the computation is.
    const std::string barEnd = "[" + std::string(70, '=') + "] 100 %\r\n";
    ASSERT_GE(console.size(), barEnd.size()) << console;
    // The output has to end with the full bar followed by a newline.
    EXPECT_EQ(console.substr(console.size() - barEnd.size()), barEnd) << console;
}

TEST_F(Saving, TheFilesProfileIsCarriedIntoTheSavedFile)
{
    const std::vector<unsigned char> profile = testing_support::srgbProfileBytes();
    // JPEG and PNG sources each carry their profile to a JPEG target and to a TIFF target.
    for (const int format : {FIF_JPEG, FIF_PNG}) {
        const std::string source = folder.file(format == FIF_PNG ? "profiled.png" : "profiled.jpg");
        ASSERT_TRUE(engine_test::writeImageWithProfile(source, format, profile));
        ASSERT_TRUE(engine.LoadMainTextureFromFile(source));
        // The profile has to be loaded whole first, otherwise there would be nothing to carry
        // over.
        ASSERT_EQ(engine.imageHandler.iccSize, profile.size()) << source;

        for (const char* name : {"saved.jpg", "saved.tif"}) {
            const std::string path = folder.file(name);
            engine.SaveImage(path, false, true, engine_test::quietProgress);
            ASSERT_TRUE(engine.saveWritten) << name;
            EXPECT_EQ(Loaded(path).profile(), profile) << source << " -> " << name;
        }
    }
}

// FreeImage's JPEG writer counted the markers of a profile of an exact
// multiple of 65519 bytes one too many, and a profile past 255 markers with
// counts that wrapped: libjpeg read the markers as corrupt and the engine
// refused its own file as damaged.
TEST_F(Saving, AJpegSavedWithAProfileOfAnySizeOpensAgainWithIt)
{
    // This is the amount of profile data one JPEG marker holds.
    constexpr size_t kMarkerData = 65519;
    struct Case {
        size_t size;
        bool fits;
    };
    // 4 x 65519 fills exactly four markers, 4 bytes more spill into a fifth, and 256 x 65519 needs
    // more markers than a JPEG holds.
    const Case cases[] = {
        {0, true}, // the profile's own size
        {4 * kMarkerData, true},
        {4 * kMarkerData + 4, true},
        {256 * kMarkerData, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes");
        const std::vector<unsigned char> profile = testing_support::srgbProfileBytesOfSize(c.size);
        const std::string source = folder.file("profiled.tif");
        ASSERT_TRUE(engine_test::writeImageWithProfile(source, FIF_TIFF, profile));
        ASSERT_TRUE(engine.LoadMainTextureFromFile(source)) << engine.intakeFailure;
        ASSERT_EQ(engine.imageHandler.iccSize, profile.size());

        const std::string path = folder.file("saved.jpg");
        engine.SaveImage(path, false, true, engine_test::quietProgress);
        ASSERT_TRUE(engine.saveWritten) << engine.saveError;
        // The image is cleared before reading the JPEG back, so the profile seen comes from the
        // saved file.
        engine.ClearImageData();
        ASSERT_TRUE(engine.LoadMainTextureFromFile(path)) << engine.intakeFailure;
        if (c.fits) {
            ASSERT_EQ(engine.imageHandler.iccSize, profile.size());
            EXPECT_EQ(std::memcmp(engine.imageHandler.iccData.get(), profile.data(), profile.size()), 0);
        } else {
            EXPECT_EQ(engine.imageHandler.iccSize, 0u) << "more than a JPEG's markers hold";
        }
        engine.ClearImageData();
    }
}

// libpng refuses to store these profiles, so kept they made every PNG save
// of the photo fail; the other formats took them along damaged.
TEST_F(Saving, APhotoWithAMalformedProfileIsSavedWithoutIt)
{
    using testing_support::IccDamage;
    struct Case {
        IccDamage damage;
        const char* name;
    };
    const Case cases[] = {
        {IccDamage::Truncated, "truncated"},
        {IccDamage::IntentNine, "intent 9"},
        {IccDamage::DeviceLinkClass, "device link"},
        {IccDamage::AbstractClass, "abstract"},
        {IccDamage::NamedColourClass, "named colour"},
        {IccDamage::RgbConnection, "RGB connection space"},
        {IccDamage::TagPastTheEnd, "tag past the end"},
        {IccDamage::TooShort, "too short"},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> profile = testing_support::damagedSrgbProfileBytes(c.damage);
        const std::string png = folder.file("damaged.png");
        ASSERT_TRUE(engine_test::writeMarkerImage(png, engine_test::FileKind::Png8, kWidth, kHeight));
        // The damaged profile is spliced into the PNG as an iCCP chunk.
        testing_support::writeFile(png, engine_test::withIccpChunk(testing_support::readFile(png), profile));
        const std::string jpeg = folder.file("damaged.jpg");
        ASSERT_TRUE(engine_test::writeImageWithProfile(jpeg, FIF_JPEG, profile));

        for (const std::string& source : {png, jpeg}) {
            ASSERT_TRUE(engine.LoadMainTextureFromFile(source)) << c.name << ", " << source;
            // The loader drops a damaged profile, so the photo holds none.
            EXPECT_EQ(engine.imageHandler.iccSize, 0u) << c.name << ", " << source;
            for (const char* name : {"saved.png", "saved.jpg"}) {
                SCOPED_TRACE(testing::Message() << c.name << ": " << source << " -> " << name);
                // An empty vector, not nullopt: the save worked and wrote no profile.
                EXPECT_EQ(savedProfile(name), std::vector<unsigned char>());
            }
            engine.ClearImageData();
        }
    }
}

// A profile padded past the length its header gives is kept without the
// padding; one libpng alone will not store is kept where it can be, and a PNG
// is written without it rather than not at all.
TEST_F(Saving, AProfileIsKeptWhereverItCanBeStored)
{
    using testing_support::IccDamage;
    const std::vector<unsigned char> sound = testing_support::srgbProfileBytes();
    const std::vector<unsigned char> offD50 = testing_support::damagedSrgbProfileBytes(IccDamage::IlluminantOffD50);
    struct Case {
        IccDamage damage;
        std::vector<unsigned char> inPng, inJpeg;
    };
    // A padded profile comes back as the sound one in both formats. An illuminant off D50 is kept
    // in the JPEG but left out of the PNG.
    const Case cases[] = {{IccDamage::Padded, sound, sound}, {IccDamage::IlluminantOffD50, {}, offD50}};
    for (const Case& c : cases) {
        const std::string source = folder.file("source.jpg");
        ASSERT_TRUE(
            engine_test::writeImageWithProfile(source, FIF_JPEG, testing_support::damagedSrgbProfileBytes(c.damage)));
        ASSERT_TRUE(engine.LoadMainTextureFromFile(source));
        for (const auto& [name, expected] :
             {std::make_pair("saved.png", c.inPng), std::make_pair("saved.jpg", c.inJpeg)}) {
            SCOPED_TRACE(testing::Message() << int(c.damage) << " -> " << name);
            EXPECT_EQ(savedProfile(name), expected);
        }
        engine.ClearImageData();
    }
}

TEST_F(Saving, APhotoFromAHostBufferIsSavedWithoutMetadataOrProfile)
{
    loadHostPhoto(engine);
    // The filter host hands the document's profile over for the window only.
    const std::vector<unsigned char> profile = testing_support::srgbProfileBytes();
    bool error = false;
    std::string message;
    // The profile is attached directly to the host-buffer photo, so iccSize is set without any
    // file behind it.
    engine.imageHandler.LoadICCProfile(const_cast<unsigned char*>(profile.data()), unsigned(profile.size()), nullptr,
                                       error, message);
    ASSERT_EQ(engine.imageHandler.iccSize, profile.size());

    for (const char* name : {"host.jpg", "host.tif"}) {
        const std::string path = folder.file(name);
        engine.SaveImage(path, false, true, engine_test::quietProgress);
        ASSERT_TRUE(engine.saveWritten) << name;
        Loaded saved(path);
        ASSERT_NE(saved.bitmap, nullptr) << name;
        // The photo holds a profile, yet the saved files carry neither it nor any EXIF.
        EXPECT_TRUE(saved.profile().empty()) << name;
        EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_EXIF_MAIN, saved.bitmap.get()), 0u) << name;
        EXPECT_EQ(FreeImage_GetMetadataCount(FIMD_EXIF_RAW, saved.bitmap.get()), 0u) << name;
    }
}
