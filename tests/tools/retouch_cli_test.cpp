// corvalle-retouch's own parts: the command line, the target of each photo,
// UTF-8 paths, the progress line and the photo read for --edit.
#include "tools/corvalle_retouch/editor_settings.h"
#include "tools/corvalle_retouch/options.h"
#include "tools/corvalle_retouch/photo_pixels.h"
#include "tools/corvalle_retouch/targets.h"
#include "tools/corvalle_retouch/terminal_progress.h"
#include "tools/corvalle_retouch/utf8_to_wide.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using Arguments = std::vector<std::string>;

//-----------------------------------------------------------------------------
// Command line
//-----------------------------------------------------------------------------

TEST(RetouchOptions, ReadsEveryOptionInEachSpelling)
{
    // Short and long spellings are mixed, "--warmth=0.25" uses the "=" form, and "--" ends the
    // options, so "-b.png" after it is read as a photo rather than an unknown option.
    const ParsedOptions parsed = parseRetouchOptions({"-s", "0.5", "--warmth=0.25", "--face-size", "2", "-o",
                                                      "out/", "--plugin", "/p/Corvalle.so", "--print-settings", "-q",
                                                      "-v", "a.jpg", "--", "-b.png"});
    // An empty error string is how parseRetouchOptions reports success; the options are only
    // checked once it holds.
    ASSERT_EQ(parsed.error, "");
    const RetouchOptions& o = parsed.options;
    EXPECT_FLOAT_EQ(o.strength, 0.5f);
    EXPECT_FLOAT_EQ(o.warmth, 0.25f);
    EXPECT_EQ(o.faceSize, 2);
    EXPECT_EQ(o.output, "out/");
    EXPECT_EQ(o.plugin, "/p/Corvalle.so");
    EXPECT_TRUE(o.printSettings);
    EXPECT_TRUE(o.quiet);
    EXPECT_TRUE(o.verbose);
    EXPECT_EQ(o.photos, (Arguments{"a.jpg", "-b.png"}));
}

TEST(RetouchOptions, DefaultsAreTheEngineDefaultsWithAutomaticFaceSize)
{
    // With only a photo given, strength is 1, warmth is 0, and face size is 0, which the usage
    // text calls automatic.
    const ParsedOptions parsed = parseRetouchOptions({"a.jpg"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_FLOAT_EQ(parsed.options.strength, 1.0f);
    EXPECT_FLOAT_EQ(parsed.options.warmth, 0.0f);
    EXPECT_EQ(parsed.options.faceSize, 0);
    EXPECT_TRUE(parsed.options.output.empty());
    EXPECT_FALSE(parsed.options.help);
}

TEST(RetouchOptions, RefusesWhatItCannotUse)
{
    // errorPart is only a piece of the expected message, found with find, so the wording around it
    // may change without breaking the test.
    struct Case {
        Arguments arguments;
        std::string errorPart;
    };
    // The cases mark the ranges: strength from 0 to 2, so "-0.1", "nan" and "1x" with trailing
    // text all fail; warmth up to 0.5; face size 0 to 3, and an empty "=" value is refused too;
    // --edit needs exactly one photo and refuses -s, -w and -f in either spelling.
    const std::vector<Case> cases = {
        {{}, "no photo"},
        {{"--bogus", "a.jpg"}, "unknown option --bogus"},
        {{"a.jpg", "-s"}, "--strength needs a value"},
        {{"-s", "2.5", "a.jpg"}, "from 0 to 2"},
        {{"-s", "-0.1", "a.jpg"}, "from 0 to 2"},
        {{"-s", "nan", "a.jpg"}, "from 0 to 2"},
        {{"-s", "1x", "a.jpg"}, "from 0 to 2"},
        {{"-w", "0.6", "a.jpg"}, "from 0 to 0.5"},
        {{"-f", "4", "a.jpg"}, "0 (automatic), 1, 2 or 3"},
        {{"--face-size=", "a.jpg"}, "0 (automatic), 1, 2 or 3"},
        {{"-o", "", "a.jpg"}, "output path must not be empty"},
        {{"--edit"}, "--edit takes exactly one photo"},
        {{"--edit", "a.jpg", "b.jpg"}, "--edit takes exactly one photo"},
        {{"--edit", "-s", "1.5", "a.jpg"}, "leave out -s, -w and -f"},
        {{"--edit", "--face-size=2", "a.jpg"}, "leave out -s, -w and -f"},
    };
    for (const Case& c : cases) {
        const ParsedOptions parsed = parseRetouchOptions(c.arguments);
        // Streaming the actual error makes a failed match show what the parser said instead.
        EXPECT_NE(parsed.error.find(c.errorPart), std::string::npos) << parsed.error;
    }
}

TEST(RetouchOptions, EditTakesOnePhotoAndItsOutput)
{
    // --edit still takes -o and --print-settings; only the retouch values are refused with it.
    const ParsedOptions parsed = parseRetouchOptions({"--edit", "-o", "out.png", "--print-settings", "a.jpg"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_TRUE(parsed.options.edit);
    EXPECT_EQ(parsed.options.output, "out.png");
    EXPECT_EQ(parsed.options.photos, (Arguments{"a.jpg"}));
    // The help says what the editor's path keeps and what it does not.
    EXPECT_NE(retouchUsage().find("--edit"), std::string::npos);
    EXPECT_NE(retouchUsage().find("mask"), std::string::npos);
}

TEST(RetouchOptions, HelpAndPrintSettingsNeedNoPhoto)
{
    // --help, -h and --print-settings alone must not raise the "no photo" error that an empty
    // command line gets.
    EXPECT_EQ(parseRetouchOptions({"--help"}).error, "");
    EXPECT_TRUE(parseRetouchOptions({"-h"}).options.help);
    EXPECT_EQ(parseRetouchOptions({"--print-settings"}).error, "");
    EXPECT_NE(retouchUsage().find("--face-size"), std::string::npos);
}

//-----------------------------------------------------------------------------
// Targets
//-----------------------------------------------------------------------------

TEST(RetouchTargets, EachPhotoGetsItsOwnTarget)
{
    struct Case {
        Arguments photos;
        std::string output;
        // When folder is true, planTargets treats the output as a folder to put every result in;
        // when false, it uses the output as the target itself.
        bool folder;
        Arguments targets;
    };
    // With no output, each result goes to a "Retouched" folder beside its photo, with "_retouched"
    // before the extension: "b.png" gets "./Retouched/b_retouched.png", and the dot in "/x.y" is
    // not taken as an extension. "out//" yields "out/a_retouched.jpg" with a single slash, and the
    // root folder "/" gives "/a_retouched.jpg".
    const std::vector<Case> cases = {
        {{"/p/a.jpg", "b.png", "/x.y/c.tif"}, "", false,
         {"/p/Retouched/a_retouched.jpg", "./Retouched/b_retouched.png", "/x.y/Retouched/c_retouched.tif"}},
        {{"/p/a.jpg", "/q/b.png"}, "out//", true, {"out/a_retouched.jpg", "out/b_retouched.png"}},
        {{"/p/a.jpg"}, "/", true, {"/a_retouched.jpg"}},
        {{"/p/a.jpg"}, "/r/result.png", false, {"/r/result.png"}},
    };
    for (const Case& c : cases) {
        const std::vector<PhotoTarget> plan = planTargets(c.photos, c.output, c.folder);
        ASSERT_EQ(plan.size(), c.targets.size());
        for (size_t i = 0; i < plan.size(); ++i) {
            EXPECT_EQ(plan[i].photo, c.photos[i]);
            EXPECT_EQ(plan[i].target, c.targets[i]);
            EXPECT_EQ(plan[i].error, "");
        }
    }
}

TEST(RetouchTargets, RefusesTargetsThatWouldLoseAResult)
{
    // The same name from two folders into one output folder.
    std::vector<PhotoTarget> plan = planTargets({"/p/a.jpg", "/q/a.jpg"}, "out", true);
    EXPECT_EQ(plan[0].error, "");
    EXPECT_NE(plan[1].error.find("would overwrite the result of /p/a.jpg"), std::string::npos);

    // No extension to choose a format by.
    plan = planTargets({"/p/photo"}, "", false);
    // Without an extension, no output format can be chosen, so the photo gets an error instead of
    // a target.
    EXPECT_NE(plan[0].error.find("no extension"), std::string::npos);

    // A "\" is part of a name, as the plug-in takes it.
    plan = planTargets({"/p/a\\b.jpg"}, "", false);
    EXPECT_EQ(plan[0].error, "");
    // The backslash stays inside the file name, and "_retouched" goes before ".jpg" as usual.
    EXPECT_EQ(plan[0].target, "/p/Retouched/a\\b_retouched.jpg");
}

TEST(RetouchTargets, ExtensionIsTheFileNames)
{
    // Only the last path component counts, and only its last dot: "/x.y/pic" has no extension,
    // "pic.tar.gz" gives ".gz", and the case is kept as written.
    EXPECT_EQ(fileExtension("/x.y/pic"), "");
    EXPECT_EQ(fileExtension("/x/pic.tar.gz"), ".gz");
    EXPECT_EQ(fileExtension("pic.PNG"), ".PNG");
}

//-----------------------------------------------------------------------------
// UTF-8 paths and progress line
//-----------------------------------------------------------------------------

TEST(RetouchPaths, AcceptsValidUtf8Only)
{
    // Two-, three- and four-byte sequences are decoded; the four-byte emoji must become a single
    // wchar_t, as the expected string builds it.
    EXPECT_EQ(utf8ToWide("/a/\xc3\xa4/\xe6\x97\xa5/\xf0\x9f\x98\x80.png"), std::wstring(L"/a/\u00e4/\u65e5/") +
                                                                                 wchar_t(0x1F600) + L".png");
    const std::vector<std::string> invalid = {
        "\xff",             // not a lead byte
        "\xc3",             // cut short
        "\xc3\x41",         // no continuation byte
        "\xc0\xaf",         // overlong "/"
        "\xed\xa0\x80",     // surrogate
        "\xf4\x90\x80\x80", // above 0x10FFFF
    };
    // Each bad sequence follows valid text, so a single bad sequence anywhere must make the whole
    // conversion return no value.
    for (const std::string& text : invalid)
        EXPECT_FALSE(utf8ToWide("/a/" + text).has_value());
}

TEST(RetouchProgress, DrawsABarWithThePercentage)
{
    // At 50 % of width 10, five "=" are followed by ">" and four spaces. The percentage is
    // right-aligned in three columns and followed by " %  " and the name. At 100 the bar is full
    // with no ">", and 250 is shown as 100.
    EXPECT_EQ(progressLine(50.0f, 10, "a.jpg"), "[=====>    ]  50 %  a.jpg");
    EXPECT_EQ(progressLine(0.0f, 4, ""), "[>   ]   0 %  ");
    EXPECT_EQ(progressLine(100.0f, 4, ""), "[====] 100 %  ");
    EXPECT_EQ(progressLine(250.0f, 4, ""), "[====] 100 %  ");
}

} // namespace

//-----------------------------------------------------------------------------
// Settings chosen in the editor
//-----------------------------------------------------------------------------

TEST(EditorSettings, ReadsTheSettingsJsonAndRefusesWhatTheFrontEndCannotPass)
{
    // Alpha1 becomes strength, Alpha2 warmth, Scale faceSize and Layer the layer flag.
    const std::optional<EditorSettings> chosen =
        parseEditorSettings(R"({"Alpha1":1.5,"Alpha2":0.25,"Layer":0,"Scale":2})");
    ASSERT_TRUE(chosen);
    EXPECT_FLOAT_EQ(chosen->strength, 1.5f);
    EXPECT_FLOAT_EQ(chosen->warmth, 0.25f);
    EXPECT_EQ(chosen->faceSize, 2);
    EXPECT_FALSE(chosen->layer);
    const std::optional<EditorSettings> untouched =
        parseEditorSettings(R"({"Alpha1":1.0,"Alpha2":0.0,"Layer":0,"Scale":-1})");
    ASSERT_TRUE(untouched);
    // A Scale of -1 is kept as -1, even though the command line's face size allows only 0 to 3.
    EXPECT_EQ(untouched->faceSize, -1);
    const std::optional<EditorSettings> asLayer =
        parseEditorSettings(R"({"Alpha1":1.0,"Alpha2":0.0,"Layer":1,"Scale":-1})");
    ASSERT_TRUE(asLayer);
    EXPECT_TRUE(asLayer->layer);

    // Refused inputs: empty, cut-off or non-object text, a missing Scale, an Alpha1 out of range,
    // a fractional Scale, and an Alpha1 given as a string.
    for (const char* bad : {"", "{", "[]", R"({"Alpha1":1.0,"Alpha2":0.0,"Layer":0})",
                            R"({"Alpha1":2.5,"Alpha2":0.0,"Layer":0,"Scale":0})",
                            R"({"Alpha1":1.0,"Alpha2":0.0,"Layer":0,"Scale":1.5})",
                            R"({"Alpha1":"1","Alpha2":0.0,"Layer":0,"Scale":0})"})
        EXPECT_FALSE(parseEditorSettings(bad)) << bad;
}

// FreeImage's TIFF reader makes libtiff print "Internal error, unknown tag"
// for tags of every TIFF.
TEST(PhotoPixels, ATiffIsReadWithoutLibraryMessagesOnTheConsole)
{
    // The process id in the name keeps runs of this test in parallel from writing the same file.
    const std::string path = testing::TempDir() + "photo_pixels_" + std::to_string(getpid()) + ".tif";
    FIBITMAP* written = FreeImage_Allocate(8, 6, 24);
    ASSERT_TRUE(written);
    const bool saved = FreeImage_Save(FIF_TIFF, written, path.c_str(), 0);
    FreeImage_Unload(written);
    ASSERT_TRUE(saved);

    PhotoPixels pixels;
    std::string error;
    // Standard error is captured only around readPhotoPixels, so only its messages reach console;
    // the save above is not checked.
    testing::internal::CaptureStderr();
    const bool read = readPhotoPixels(path, pixels, error);
    const std::string console = testing::internal::GetCapturedStderr();
    // The file is removed before the assertions, so a failing check does not leave it behind.
    std::remove(path.c_str());
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(pixels.width, 8u);
    EXPECT_EQ(pixels.height, 6u);
    EXPECT_EQ(console, "");
}
