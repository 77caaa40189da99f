// Writing image files: every format the photo is saved in reads back (every
// lossless one pixel for pixel), an extension in capitals names its format
// under any locale, a full disk or a write-protected file leaves
// the file that was there, a target name of any valid length works, and a
// replaced file keeps its permissions.
#include "engine/FreeImageLibrary.h"
#include "engine/ImageFileWriter.h"
#include "engine/SaveFormats.h"
#include "tests/engine/output_test_engine.h"
#include "tests/engine/test_images.h"
#include "tests/support/private_locale.h"
#include "tests/support/test_support.h"
#include "utils/image_format_from_name.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using testing_support::folderEntries;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Noise compresses badly, so even PNG and JPEG files of it are large.
FreeImageBitmap noiseBitmap(int width, int height)
{
    FreeImageBitmap bitmap(FreeImage_Allocate(width, height, 24));
    uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap.get(), y);
        for (int x = 0; x < width * 3; ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = BYTE(state >> 24);
        }
    }
    return bitmap;
}

mode_t modeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class ImageFileWriting : public ::testing::Test {
protected:
    void SetUp() override { FreeImageLibrary::acquire(); }
    void TearDown() override { FreeImageLibrary::release(); }
    TempDir folder;
};

} // namespace

TEST_F(ImageFileWriting, EveryFormatWrittenReadsBackAsAColourPhoto)
{
    // JPEG 2000 needs a few dozen pixels a side for its resolution levels.
    const int width = 64, height = 48;
    const char* const extensions[] = {"png", "jpg", "tif", "bmp", "tga", "ppm", "webp", "jp2", "j2k"};
    for (const char* extension : extensions) {
        const std::string path = folder.file(std::string("photo.") + extension);
        EXPECT_EQ(saveFormatProblem(path), "") << extension;
        engine_test::OutputTestEngine engine;
        ASSERT_TRUE(engine.LoadTexture(engine_test::newGradientPhoto(width, height), width, height, 3));
        engine.SaveImage(path, false, true, engine_test::quietProgress);
        ASSERT_TRUE(engine.saveWritten) << extension << ": " << engine.saveError;

        const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
        const FreeImageBitmap saved(FreeImage_Load(format, path.c_str(), 0));
        ASSERT_NE(saved, nullptr) << extension;
        EXPECT_EQ(FreeImage_GetWidth(saved.get()), unsigned(width)) << extension;
        EXPECT_EQ(FreeImage_GetHeight(saved.get()), unsigned(height)) << extension;
        EXPECT_GE(FreeImage_GetBPP(saved.get()), 24u) << extension;
        EXPECT_NE(writtenFormatsText().find(std::string("(.") + extension + ")"), std::string::npos) << extension;
    }
    for (const char* refused :
         {"photo.gif", "photo.pgm", "photo.pbm", "photo.ico", "photo.exr", "photo.hdr", "photo.jxr", "photo.psd", "photo"})
        EXPECT_NE(saveFormatProblem(folder.file(refused)), "") << refused;
}

// A host may run under any locale, and the C library's case folding under a
// Turkish one keeps "I" from matching "i": a name typed in capitals, or one
// a camera gave, must still name its format, and the file must be written in
// it. A folder's dots and capitals say nothing of the format.
TEST_F(ImageFileWriting, AnExtensionInCapitalsNamesItsFormatInEveryLocale)
{
    const int width = 64, height = 48;
    struct Name {
        const char* name;
        FREE_IMAGE_FORMAT format;
    };
    const Name names[] = {
        {"X.TIF", FIF_TIFF}, {"X.Tif", FIF_TIFF}, {"X.TIFF", FIF_TIFF}, {"X.JPG", FIF_JPEG},
        {"X.Jpeg", FIF_JPEG}, {"X.PNG", FIF_PNG},  {"X.J2K", FIF_J2K},   {"X.WEBP", FIF_WEBP},
        {"IMAGES.TIF/X.PNG", FIF_PNG},
    };
    for (const char* locale : testing_support::kCaseFoldingLocales) {
        SCOPED_TRACE(locale);
        const testing_support::ScopedLocale characters(LC_CTYPE, locale);
        CORVALLE_REQUIRE_LOCALE(characters);
        for (const Name& n : names) {
            SCOPED_TRACE(n.name);
            const std::string path = folder.file(n.name);
            EXPECT_EQ(saveFormatProblem(path), "");
            EXPECT_EQ(imageFormatFromName(path), n.format);

            const size_t slash = path.rfind('/');
            std::filesystem::create_directories(path.substr(0, slash));
            engine_test::OutputTestEngine engine;
            ASSERT_TRUE(engine.LoadTexture(engine_test::newGradientPhoto(width, height), width, height, 3));
            engine.SaveImage(path, false, true, engine_test::quietProgress);
            ASSERT_TRUE(engine.saveWritten) << engine.saveError;
            EXPECT_EQ(FreeImage_GetFileType(path.c_str(), 0), n.format);
            std::filesystem::remove(path);
        }
    }
}

// A strength-0 result is the photo itself, so a lossless format must give
// back every pixel of a textured photo; noise is what lossy coding loses most.
TEST_F(ImageFileWriting, AStrengthZeroResultReadsBackBitExactInEveryLosslessFormat)
{
    const int side = 64;
    const std::string source = folder.file("noise.png");
    const FreeImageBitmap noise = noiseBitmap(side, side);
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, noise.get(), source.c_str(), 0));
    for (const char* extension : {"png", "tif", "bmp", "tga", "ppm", "webp", "jp2", "j2k"}) {
        SCOPED_TRACE(extension);
        engine_test::OutputTestEngine engine;
        engine.standaloneMode = true;
        ASSERT_TRUE(engine.LoadMainTextureFromFile(source)) << engine.intakeFailure;
        const std::string path = folder.file(std::string("strength0.") + extension);
        engine.SaveImage(path, false, true, engine_test::quietProgress);
        ASSERT_TRUE(engine.saveWritten) << engine.saveError;

        const FreeImageBitmap saved(FreeImage_Load(FreeImage_GetFileType(path.c_str(), 0), path.c_str(), 0));
        ASSERT_NE(saved, nullptr);
        // TIFF holds 16 bits a sample, each 257 times the photo's 8-bit value.
        const FreeImageBitmap eightBit(FreeImage_ConvertTo24Bits(saved.get()));
        ASSERT_NE(eightBit, nullptr);
        int differing = 0;
        for (int y = 0; y < side; ++y)
            differing += std::memcmp(FreeImage_GetScanLine(eightBit.get(), y), FreeImage_GetScanLine(noise.get(), y),
                                     size_t(side) * 3) != 0;
        EXPECT_EQ(differing, 0) << "rows that differ from the photo";
    }
}

TEST_F(ImageFileWriting, AFullDiskKeepsTheFileThatWasThere)
{
    const FreeImageBitmap bitmap = noiseBitmap(200, 150);
    struct Case {
        const char* name;
        FREE_IMAGE_FORMAT format;
        int flags;
    };
    const Case cases[] = {{"full.png", FIF_PNG, 0}, {"full.tif", FIF_TIFF, TIFF_LZW},
                          {"full.jpg", FIF_JPEG, JPEG_QUALITYSUPERB}};
    for (const Case& c : cases)
        writeFile(folder.file(c.name), "the photo that was there");

    // The file size limit fails a write as a full disk does (EFBIG instead of
    // ENOSPC); the process is told by an ignored signal rather than ended.
    const int status = testing_support::runInChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16384, 16384};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 10;
        int failures = 0;
        for (const Case& c : cases) {
            std::string why;
            const std::string path = folder.file(c.name);
            if (writeImageFile(bitmap.get(), c.format, path, c.flags, why))
                failures |= 1;
            if (why.find("File too large") == std::string::npos)
                failures |= 2;
            if (readFile(path) != "the photo that was there")
                failures |= 4;
        }
        return failures;
    });
    EXPECT_EQ(status, 0) << "1: reported written, 2: no reason, 4: the old file changed";
    EXPECT_EQ(folderEntries(folder.path()).size(), std::size(cases)) << "no part file is left";

    // Without the limit the same writes go through.
    for (const Case& c : cases) {
        std::string why;
        EXPECT_TRUE(writeImageFile(bitmap.get(), c.format, folder.file(c.name), c.flags, why)) << why;
        EXPECT_GT(readFile(folder.file(c.name)).size(), 16384u) << c.name;
    }
}

TEST_F(ImageFileWriting, OnlyAFileTheCallerMayWriteIsReplacedAndItKeepsItsMode)
{
    const FreeImageBitmap bitmap = noiseBitmap(8, 8);
    // As root every file is writable: the check runs as an ordinary user.
    const uid_t user = getuid() == 0 ? 65534 : getuid();
    const gid_t group = getuid() == 0 ? 65534 : getgid();
    const std::string protectedFile = folder.file("protected.png");
    const std::string ownFile = folder.file("own.png");
    const std::string newFile = folder.file("new.png");
    writeFile(protectedFile, "keep me");
    writeFile(ownFile, "replace me");
    ASSERT_EQ(chmod(protectedFile.c_str(), 0444), 0);
    ASSERT_EQ(chmod(ownFile.c_str(), 0640), 0);
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    for (const std::string& path : {folder.path(), protectedFile, ownFile})
        ASSERT_EQ(chown(path.c_str(), user, group), 0);
    ASSERT_EQ(mkdir(folder.file("sub.png").c_str(), 0755), 0);

    const int status = testing_support::runInChild([&] {
        if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0))
            return 10;
        umask(022);
        int failures = 0;
        std::string why;
        if (imageTargetProblem(protectedFile).empty() || writeImageFile(bitmap.get(), FIF_PNG, protectedFile, 0, why))
            failures |= 1;
        if (why.find("may not be replaced") == std::string::npos)
            failures |= 2;
        if (!writeImageFile(bitmap.get(), FIF_PNG, ownFile, 0, why) ||
            !writeImageFile(bitmap.get(), FIF_PNG, newFile, 0, why))
            failures |= 4;
        if (imageTargetProblem(folder.file("sub.png")).empty() ||
            writeImageFile(bitmap.get(), FIF_PNG, folder.file("sub.png"), 0, why))
            failures |= 8;
        return failures;
    });
    EXPECT_EQ(status, 0) << "1: protected file replaced, 2: no reason, 4: a writable target refused, 8: a folder";
    EXPECT_EQ(readFile(protectedFile), "keep me");
    EXPECT_EQ(modeOf(protectedFile), 0444u);
    EXPECT_NE(FreeImageBitmap(FreeImage_Load(FIF_PNG, ownFile.c_str(), 0)), nullptr);
    EXPECT_EQ(modeOf(ownFile), 0640u) << "the replaced file's permissions";
    EXPECT_EQ(modeOf(newFile), 0644u) << "0666 less the umask";
    EXPECT_EQ(folderEntries(folder.path()).size(), 4u) << "no part file is left";
}

TEST_F(ImageFileWriting, ATargetNameOfTheLongestValidLengthIsWritten)
{
    const FreeImageBitmap bitmap = noiseBitmap(8, 8);
    // 83 CJK characters of 3 bytes and ".png": 253 bytes of the 255 a name may have.
    std::string name;
    for (int i = 0; i < 83; ++i)
        name += "\xe6\x97\xa5";
    const std::string path = folder.file(name + ".png");
    std::string why;
    ASSERT_TRUE(writeImageFile(bitmap.get(), FIF_PNG, path, 0, why)) << why;
    ASSERT_TRUE(writeImageFile(bitmap.get(), FIF_PNG, path, 0, why)) << "replacing it: " << why;
    EXPECT_NE(FreeImageBitmap(FreeImage_Load(FIF_PNG, path.c_str(), 0)), nullptr);
    EXPECT_EQ(folderEntries(folder.path()).size(), 1u);
}

// A write that is no longer wanted stops where it asks: once the image is
// encoded, or with the part file stored, just before the rename. The file
// that was there stays, none appears where none was, and no part file is
// left; a write wanted at every question goes through.
TEST_F(ImageFileWriting, AWriteNoLongerWantedLeavesTheTargetAsItWasAndNoPartFile)
{
    const FreeImageBitmap bitmap = noiseBitmap(64, 48);
    struct Case {
        const char* name;
        int noAtQuestion; // 0: wanted throughout
        bool fileThere;
    };
    const Case cases[] = {{"after the encoding", 1, false}, {"before the rename", 2, false},
                          {"before replacing a file", 2, true}, {"wanted throughout", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir target;
        const std::string path = target.file("photo.png");
        if (c.fileThere)
            writeFile(path, "the photo that was there");
        int questions = 0;
        std::set<std::string> seenAtTheLastQuestion;
        const StillWanted stillWanted = [&] {
            ++questions;
            seenAtTheLastQuestion = folderEntries(target.path());
            return questions != c.noAtQuestion;
        };

        std::string why;
        const bool written = writeImageFile(bitmap.get(), FIF_PNG, path, 0, why, stillWanted);

        EXPECT_EQ(written, c.noAtQuestion == 0) << why;
        EXPECT_EQ(questions, c.noAtQuestion == 0 ? 2 : c.noAtQuestion) << "asked after a no";
        if (c.noAtQuestion == 2) {
            EXPECT_EQ(seenAtTheLastQuestion.size(), c.fileThere ? 2u : 1u) << "the part file is stored by then";
        }
        if (written) {
            EXPECT_NE(FreeImageBitmap(FreeImage_Load(FIF_PNG, path.c_str(), 0)), nullptr);
        } else {
            EXPECT_EQ(why, "the write was stopped");
        }
        if (c.fileThere && !written) {
            EXPECT_EQ(readFile(path), "the photo that was there");
        }
        EXPECT_EQ(folderEntries(target.path()),
                  written || c.fileThere ? std::set<std::string>{"photo.png"} : std::set<std::string>{})
            << "a part file is left";
    }
}
