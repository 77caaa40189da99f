// Rules of the exported interface that need no engine: wide paths to UTF-8,
// the output target of processImageFromFile, the engine's copy of an image.
#include "engine/OutputTarget.h"
#include "filter/rgb_copy.h"
#include "filter/wide_path.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

//-----------------------------------------------------------------------------
// Wide paths
//-----------------------------------------------------------------------------

struct WideCase {
    std::wstring wide;
    std::string utf8;
    bool valid;
};

TEST(WidePath, ConvertsEveryScalarValueAndRefusesTheRest)
{
    const std::vector<WideCase> cases = {
        {L"/tmp/a.png", "/tmp/a.png", true},
        {L"/tmp/\u00e4/b", "/tmp/\xc3\xa4/b", true},
        {std::wstring(1, wchar_t(0x7FF)), "\xdf\xbf", true},
        {std::wstring(1, wchar_t(0x800)), "\xe0\xa0\x80", true},
        {L"\u20ac", "\xe2\x82\xac", true},
        {std::wstring(1, wchar_t(0xFFFF)), "\xef\xbf\xbf", true},
        {std::wstring(1, wchar_t(0x1F600)), "\xf0\x9f\x98\x80", true},
        {std::wstring(1, wchar_t(0x10FFFF)), "\xf4\x8f\xbf\xbf", true},
        // Refused, shown as U+FFFD in messages.
        {L"/a" + std::wstring(1, wchar_t(0xD800)), "/a\xef\xbf\xbd", false},
        {std::wstring(1, wchar_t(0xDFFF)), "\xef\xbf\xbd", false},
        {std::wstring(1, wchar_t(0x110000)), "\xef\xbf\xbd", false},
        {std::wstring(1, wchar_t(-1)), "\xef\xbf\xbd", false},
    };
    for (const WideCase& c : cases) {
        SCOPED_TRACE(c.utf8);
        const NarrowedPath narrowed = narrowWidePath(c.wide.c_str());
        EXPECT_EQ(narrowed.text, c.utf8);
        EXPECT_EQ(narrowed.valid, c.valid);
    }
}

TEST(WidePath, DifferentFoldersStayDifferentWhateverTheLocale)
{
    // A locale narrowing maps both to one byte, so both photos would be
    // written into one folder.
    EXPECT_NE(narrowWidePath(L"/photos/\u00e4/a.png").text, narrowWidePath(L"/photos/\u00f6/a.png").text);
    EXPECT_NE(narrowWidePath(L"/photos/\u65e5/a.png").text, narrowWidePath(L"/photos/\u6708/a.png").text);
}

TEST(WidePath, NullIsAnEmptyValidText)
{
    const NarrowedPath narrowed = narrowWidePath(nullptr);
    EXPECT_TRUE(narrowed.valid);
    EXPECT_EQ(narrowed.text, "");
}

//-----------------------------------------------------------------------------
// Output target
//-----------------------------------------------------------------------------

struct TargetCase {
    std::string input;
    std::string output;
    std::string folder;
    std::string file;
    bool besideInput;
};

TEST(OutputTarget, FollowsTheOutputRule)
{
    const std::vector<TargetCase> cases = {
        // No output path: "Retouched" beside the input.
        {"/x/y/pic.png", "", "/x/y/Retouched", "/x/y/Retouched/pic_retouched.png", true},
        {"/photos/a.jpg", "", "/photos/Retouched", "/photos/Retouched/a_retouched.jpg", true},
        {"/x/pic.tar.gz", "", "/x/Retouched", "/x/Retouched/pic.tar_retouched.gz", true},
        {"/x/pic", "", "/x/Retouched", "/x/Retouched/pic_retouched", true},
        // The extension is the file name's, not a folder's.
        {"/x.y/pic", "", "/x.y/Retouched", "/x.y/Retouched/pic_retouched", true},
        // Only "/" separates folders: a "\" belongs to the file's name.
        {"C:\\in\\a.jpg", "", "./Retouched", "./Retouched/C:\\in\\a_retouched.jpg", true},
        {"/x/a\\b.png", "", "/x/Retouched", "/x/Retouched/a\\b_retouched.png", true},
        {"/in/a.jpg", "/out\\x/y\\z.png", "/out\\x", "/out\\x/y\\z.png", false},
        {"/in/a.jpg", "x\\y.png", "", "x\\y.png", false},
        // A bare file name lies in the current folder, not in the root.
        {"pic.png", "", "./Retouched", "./Retouched/pic_retouched.png", true},
        {"/pic.png", "", "/Retouched", "/Retouched/pic_retouched.png", true},
        // An output path with a "." anywhere is the target file.
        {"/in/a.jpg", "/out/res.tif", "/out", "/out/res.tif", false},
        {"/in/a.jpg", "/a.b/c", "/a.b", "/a.b/c", false},
        {"/in/a.jpg", "res.tif", "", "res.tif", false},
        // Otherwise it is a folder, with no target file.
        {"/in/a.jpg", "/out", "/out", "", false},
        {"/in/a.jpg", "out", "out", "", false},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.input + " | " + c.output);
        const OutputTarget target = outputTargetFor(c.input, c.output);
        EXPECT_EQ(target.folder, c.folder);
        EXPECT_EQ(target.file, c.file);
        EXPECT_EQ(target.besideInput, c.besideInput);
    }
}

//-----------------------------------------------------------------------------
// The engine's copy of a caller's image
//-----------------------------------------------------------------------------

TEST(RgbCopy, RefusesSizesThatDoNotFit)
{
    EXPECT_TRUE(rgbCopyFits(1, 1));
    EXPECT_FALSE(rgbCopyFits(0, 5));
    EXPECT_FALSE(rgbCopyFits(5, 0));
    // Beyond the engine's int sizes.
    EXPECT_FALSE(rgbCopyFits(uint32_t(INT_MAX) + 1, 1));
    EXPECT_FALSE(rgbCopyFits(1, UINT32_MAX));
    // The caller's RGBA array itself would not be addressable.
    EXPECT_FALSE(rgbCopyFits(uint32_t(INT_MAX), uint32_t(INT_MAX)));
    EXPECT_EQ(makeRgbCopy(nullptr, 1, 1), nullptr);
}

TEST(RgbCopy, CountsPastThirtyTwoBits)
{
    // 3 x 37838 x 37838 + 3 is above 2^32: a 32-bit count would wrap to a
    // short buffer that the copy then overruns.
    EXPECT_TRUE(rgbCopyFits(37838, 37838));
    EXPECT_EQ(rgbCopySampleCount(37838, 37838), size_t(3) * 37838 * 37838 + 3);
}

TEST(RgbCopy, DropsAlphaAndKeepsOneSparePixel)
{
    const float rgba[] = {0.1f, 0.2f, 0.3f, 0.9f, 0.4f, 0.5f, 0.6f, 0.0f};
    const std::unique_ptr<float[]> copy = makeRgbCopy(rgba, 2, 1);
    ASSERT_NE(copy, nullptr);
    const std::vector<float> expected = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.0f, 0.0f, 0.0f};
    EXPECT_EQ(std::vector<float>(copy.get(), copy.get() + 9), expected);
}

} // namespace
