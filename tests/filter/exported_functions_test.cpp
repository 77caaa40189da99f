// The exported functions driven in-process with engines of the test's own
// (PhotoCreator without networks, or one whose operation throws), for what a
// real engine cannot be made to do on demand: an exception inside a call,
// an engine that does not take the image. Each case checks the code and the
// line printed. The toasts of a call without a window are read here too,
// since the plug-in loaded with dlopen keeps its toast list to itself.
#include "engine/ImGuiToast.h"
#include "filter/Corvalle.h"
#include "filter/CorvalleInstance.h"
#include "product/PhotoCreator.h"
#include "tests/filter/plugin_test_images.h"
#include "tests/support/test_support.h"
#include "tests/support/wide_paths.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using testing_support::TempDir;
using testing_support::widePath;

namespace {

// A product engine without networks whose chosen operation throws.
class FailingCreator : public PhotoCreator {
public:
    // Passes false to PhotoCreator. Every case in this file relies on the engine it makes
    // predicting nothing, so a call that neither throws nor is refused ends at the computation
    // with CORVALLE_NO_OUTPUT or CORVALLE_SAVE_FAILED.
    FailingCreator() : PhotoCreator(false) {}

    // Switches read by the overrides below. Each starts false, so the engine behaves as
    // PhotoCreator does; the tests set one at a time and clear it again before the next case.
    bool throwInOutput = false;
    bool failWithoutAWord = false;
    bool throwInSave = false;
    bool throwInShow = false;
    bool refuseBuffers = false;

    // throwInOutput is checked before failWithoutAWord, so with both set the call throws. With
    // neither set, the base class decides the result.
    bool GetOutputImage(float*& out, ProgressCallback callback, bool flag) override
    {
        if (throwInOutput)
            throw std::runtime_error("output");
        // Fails without writing any error text, which is how the test gets a failed computation
        // whose printed line has no reason in parentheses.
        if (failWithoutAWord)
            return false;
        return PhotoCreator::GetOutputImage(out, callback, flag);
    }
    // Throws before anything is saved, so a failing file call can be told apart from a failing
    // prediction.
    void SaveImage(std::string path, bool verbose, bool synchronous, ProgressCallback callback) override
    {
        if (throwInSave)
            throw std::runtime_error("save");
        PhotoCreator::SaveImage(path, verbose, synchronous, callback);
    }
    // Only the window entry reaches Show, and a throw here is expected to come back as the editing
    // exception code, not the processing one.
    EngineStatus Show(bool unused, bool modal) override
    {
        if (throwInShow)
            throw std::runtime_error("show");
        return PhotoCreator::Show(unused, modal);
    }
    // Short-circuits: while refuseBuffers is set, the base AllocateArrays is never called, so the
    // photo is refused as if memory ran out.
    bool AllocateArrays() override { return !refuseBuffers && PhotoCreator::AllocateArrays(); }
};

// A progress callback that does nothing. Passing it instead of null keeps a call from drawing its
// own progress bar on standard output, so the captured text holds only the failure lines compared
// below.
void quiet(void*, float) {}

class ExportedInProcess : public ::testing::Test {
protected:
    // Builds a fresh instance around a FailingCreator for each test and empties the process-wide
    // toast list, so toasts left by an earlier test are not counted here.
    void SetUp() override
    {
        auto creator = std::make_unique<FailingCreator>();
        // The raw pointer is taken before the move, while creator still holds the engine.
        // Afterwards the instance owns it, and engine stays valid as long as the fixture does.
        engine = creator.get();
        instance.engine = std::move(creator);
        ImGui::RemoveAllNotifications();
    }
    // Clears the toasts again, so a failing test cannot pass its toasts on to the test that runs
    // after it.
    void TearDown() override { ImGui::RemoveAllNotifications(); }

    struct Outcome {
        int code;
        std::string printed;
    };
    // Runs the call with standard output captured and returns its code together with everything it
    // printed. gtest allows one stdout capture at a time, so the call itself must not start
    // another.
    Outcome capture(const std::function<int()>& call)
    {
        ::testing::internal::CaptureStdout();
        const int code = call();
        return {code, ::testing::internal::GetCapturedStdout()};
    }
    // Runs the array entry on the test photo's size with 0 and false as the two options, strength
    // 1 and warmth 0. The array is changed in place only if the call gets that far.
    Outcome processArray(std::vector<float>& rgba)
    {
        return capture([&] {
            return processImageFromArray(&instance, rgba.data(), plugin_test::photoWidth, plugin_test::photoHeight, 0,
                                         false, quiet, 1.0f, 0.0f);
        });
    }
    // The wide strings are kept in locals because the lambda hands out their c_str pointers, which
    // must stay valid until the call returns.
    Outcome processFile(const std::string& input, const std::string& output)
    {
        const std::wstring in = widePath(input);
        const std::wstring out = widePath(output);
        return capture([&] { return processImageFromFile(&instance, in.c_str(), out.c_str(), 0, 0, quiet, 1, 0); });
    }

    // Built directly rather than through createInstance, so its engine is the FailingCreator set
    // in SetUp and not a real engine with networks.
    CorvalleInstance instance;
    // Non-owning; it lets a test flip the failure switches of the engine that the instance owns.
    FailingCreator* engine = nullptr;
    TempDir dir;
};

} // namespace

TEST_F(ExportedInProcess, EveryFailureHasItsCodeAndItsLine)
{
    const std::string photo = dir.file("in.png");
    // A real photo on disk, so the file calls get past loading and fail only where each case makes
    // them fail.
    ASSERT_TRUE(plugin_test::writeTestPhoto(photo));
    const std::vector<float> original = plugin_test::testPhotoRgba();
    // A copy of the photo. The end of the test compares it with original to show that no failure
    // wrote into the caller's array.
    std::vector<float> rgba = original;

    // Without networks nothing is predicted.
    EXPECT_EQ(processArray(rgba).code, CORVALLE_NO_OUTPUT);
    // A second, identical call with the same line: the first failure leaves nothing behind that
    // changes the next one.
    EXPECT_EQ(processArray(rgba).printed, "Plugin returned null image\n");

    // With buffers refused, the array entry and the window entry are both expected to give
    // CORVALLE_IMAGE_NOT_ACCEPTED and to print the very same line.
    engine->refuseBuffers = true;
    const Outcome refused = processArray(rgba);
    EXPECT_EQ(refused.code, CORVALLE_IMAGE_NOT_ACCEPTED);
    EXPECT_EQ(refused.printed, "Error loading the image from buffer: not enough memory for the photo's buffers\n");
    const Outcome windowRefused = capture([&] {
        return showPluginWithImage(&instance, rgba.data(), plugin_test::photoWidth, plugin_test::photoHeight);
    });
    EXPECT_EQ(windowRefused.code, CORVALLE_IMAGE_NOT_ACCEPTED);
    EXPECT_EQ(windowRefused.printed, refused.printed);
    engine->refuseBuffers = false;

    engine->throwInOutput = true;
    // The exception's own text, "output", does not appear: the printed line is the generic one for
    // any exception during processing.
    const Outcome arrayThrew = processArray(rgba);
    EXPECT_EQ(arrayThrew.code, CORVALLE_PROCESSING_EXCEPTION);
    EXPECT_EQ(arrayThrew.printed, "Exception during plug-in processing\n");
    engine->throwInOutput = false;

    // A failed computation says why; an older text (a notice waiting for a
    // window) is not this failure's reason.
    engine->errorText = "A newer version of Corvalle Mirevo may be available. Please check for updates.";
    // errorText was set just before this call, yet the expected line carries the network-less
    // engine's own reason instead, so an earlier text is not reported as this call's cause.
    const Outcome notComputed = processFile(photo, dir.file("out.png"));
    EXPECT_EQ(notComputed.code, CORVALLE_SAVE_FAILED);
    EXPECT_EQ(notComputed.printed, "Error saving the image " + dir.file("out.png") +
                                       ": the result could not be computed (Failed to process image: no retouch "
                                       "network is loaded.)\n");
    // With no reason available, the line ends right after "computed", with no empty parentheses.
    engine->failWithoutAWord = true;
    EXPECT_EQ(processFile(photo, dir.file("out.png")).printed,
              "Error saving the image " + dir.file("out.png") + ": the result could not be computed\n");
    engine->failWithoutAWord = false;

    engine->throwInSave = true;
    // A throw from SaveImage gives the same code and line as a throw during the array prediction.
    const Outcome fileThrew = processFile(photo, dir.file("out.png"));
    EXPECT_EQ(fileThrew.code, CORVALLE_PROCESSING_EXCEPTION);
    EXPECT_EQ(fileThrew.printed, "Exception during plug-in processing\n");
    engine->throwInSave = false;

    engine->throwInShow = true;
    // The window path has its own exception code and line, so a caller can tell editing failures
    // from processing ones.
    const Outcome windowThrew = capture([&] {
        return showPluginWithImage(&instance, rgba.data(), plugin_test::photoWidth, plugin_test::photoHeight);
    });
    EXPECT_EQ(windowThrew.code, CORVALLE_EDITING_EXCEPTION);
    EXPECT_EQ(windowThrew.printed, "Exception during plug-in editing\n");
    engine->throwInShow = false;

    EXPECT_EQ(rgba, original) << "no failure touches the caller's array";
    // No out.png was written by any of the calls above, including those that got as far as saving.
    EXPECT_FALSE(testing_support::fileExists(dir.file("out.png")));
    // The instance still serves: the window ends unapplied without a display.
    EXPECT_EQ(showPluginWithImage(&instance, rgba.data(), plugin_test::photoWidth, plugin_test::photoHeight),
              CORVALLE_NOT_APPLIED);
}

// A name may hold any byte but "/" and zero: an escape sequence would recolour
// or move the caller's terminal, and a line feed would split the line a
// failure has. They show as "?", each line whole.
TEST_F(ExportedInProcess, ControlCharactersOfNamesStayOutOfTheConsole)
{
    const std::string photo = dir.file("in.png");
    ASSERT_TRUE(plugin_test::writeTestPhoto(photo));
    const std::string controls = "a\nb\x1b[31mc\x7f\r\t";
    const std::string shown = "a?b?[31mc???";
    // firstLine is a prefix the output must start with; lines is the exact number of line feeds
    // expected.
    struct Case {
        std::string name;
        std::string input;
        std::string output;
        unsigned int saveFlags;
        int code;
        std::string firstLine;
        int lines;
    };
    // Each case puts the control characters in the one path its failure names. The folder case
    // puts them in a folder that does not exist, so "no…/such" cannot be made. With save flag 1,
    // the output is expected to open with a "File:" line naming the input, three lines in all.
    const Case cases[] = {
        {"input missing", dir.file(controls + ".png"), "", 0, CORVALLE_LOAD_FAILED,
         "Error loading the image " + dir.file(shown + ".png") + ": ", 1},
        {"output not computed", photo, dir.file(controls + ".png"), 0, CORVALLE_SAVE_FAILED,
         "Error saving the image " + dir.file(shown + ".png") + ": ", 1},
        {"folder not made", photo, dir.file("no" + controls + "/such/out.png"), 0, CORVALLE_FOLDER_NOT_CREATED,
         "Error creating output path " + dir.file("no" + shown + "/such") + " (", 1},
        {"input named first", dir.file(controls + "in.png"), dir.file("out.png"), 1, CORVALLE_SAVE_FAILED,
         "File: " + dir.file(shown + "in.png"), 3},
    };
    // Only the name with "in.png" after the controls is written. The "input missing" case names
    // the controls followed by ".png", which never exists.
    ASSERT_TRUE(plugin_test::writeTestPhoto(dir.file(controls + "in.png")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring in = widePath(c.input);
        const std::wstring out = widePath(c.output);
        const Outcome outcome = capture(
            [&] { return processImageFromFile(&instance, in.c_str(), out.c_str(), 0, c.saveFlags, quiet, 1, 0); });
        EXPECT_EQ(outcome.code, c.code) << outcome.printed;
        // rfind from position 0 can only match at the start, so this is a starts-with test.
        EXPECT_EQ(outcome.printed.rfind(c.firstLine, 0), 0u) << outcome.printed;
        int lines = 0;
        int controls = 0;
        // Line feeds count as lines. Any other byte below 0x20, or 0x7f, is a control that reached
        // the output. The cast keeps bytes of 0x80 and above, which are negative in a signed char,
        // from counting as controls.
        for (const char byte : outcome.printed) {
            lines += byte == '\n';
            controls += byte != '\n' && (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7f);
        }
        EXPECT_EQ(lines, c.lines) << outcome.printed;
        EXPECT_EQ(controls, 0) << outcome.printed;
        // The output ends with a line feed, so its last line is whole.
        EXPECT_EQ(outcome.printed.back(), '\n');
    }
}

TEST_F(ExportedInProcess, APhotoOfAtMost4By4PixelsIsRefusedByEveryEntryBeforeItIsComputed)
{
    // Without networks a photo that gets past the size check fails later,
    // in the computation, with another code and line.
    const testing_support::ScopedEnv noDisplay("DISPLAY", std::nullopt);
    // With neither display variable set, the window entry cannot open a window, so a photo that
    // passes the size check ends unapplied instead of waiting for a user.
    const testing_support::ScopedEnv noWayland("WAYLAND_DISPLAY", std::nullopt);
    struct Size {
        int width;
        int height;
        bool refused;
    };
    // refusedCode and refusedLineStart are what an entry gives for a photo that is too small.
    // computedCode is what it gives when the size passes and the network-less engine then fails in
    // the computation.
    struct Entry {
        std::string name;
        int refusedCode;
        std::string refusedLineStart;
        int computedCode;
        std::function<Outcome(int width, int height, std::vector<float>& rgba)> call;
    };
    const std::string photo = dir.file("small.png");
    const std::vector<Entry> entries = {
        {"file", CORVALLE_LOAD_FAILED, "Error loading the image " + photo + ": ", CORVALLE_SAVE_FAILED,
         [&](int width, int height, std::vector<float>&) {
             // The file entry rewrites the same path at each case's size and does not use rgba.
             EXPECT_TRUE(plugin_test::writeTestPhoto(photo, width, height));
             return processFile(photo, dir.file("out.png"));
         }},
        {"array", CORVALLE_IMAGE_NOT_ACCEPTED, "Error loading the image from buffer: ", CORVALLE_NO_OUTPUT,
         [&](int width, int height, std::vector<float>& rgba) {
             return capture([&] {
                 return processImageFromArray(&instance, rgba.data(), uint32_t(width), uint32_t(height), 0, false,
                                              quiet, 1.0f, 0.0f);
             });
         }},
        {"window", CORVALLE_IMAGE_NOT_ACCEPTED, "Error loading the image from buffer: ", CORVALLE_NOT_APPLIED,
         [&](int width, int height, std::vector<float>& rgba) {
             return capture(
                 [&] { return showPluginWithImage(&instance, rgba.data(), uint32_t(width), uint32_t(height)); });
         }},
    };
    // A photo is refused exactly when both sides are at most 4. So 4 x 4, 1 x 1, 4 x 1 and 1 x 4
    // are refused, while 5 x 4, 4 x 5 and even 5 x 1 pass, since one side of 5 is enough.
    const Size sizes[] = {{4, 4, true}, {1, 1, true}, {4, 1, true}, {1, 4, true}, {5, 4, false}, {4, 5, false},
                          {5, 1, false}};
    for (const Entry& entry : entries) {
        for (const Size& size : sizes) {
            SCOPED_TRACE(entry.name + " " + std::to_string(size.width) + " x " + std::to_string(size.height));
            const std::vector<float> original = plugin_test::testPhotoRgba(size.width, size.height);
            std::vector<float> rgba = original;
            const Outcome outcome = entry.call(size.width, size.height, rgba);
            EXPECT_EQ(rgba, original);
            // No out.png exists for any size: refused sizes stop before computing, and the others
            // fail during the computation.
            EXPECT_FALSE(testing_support::fileExists(dir.file("out.png")));
            if (size.refused) {
                EXPECT_EQ(outcome.code, entry.refusedCode);
                EXPECT_EQ(outcome.printed, entry.refusedLineStart + "the photo is too small: " +
                                               std::to_string(size.width) + " x " + std::to_string(size.height) +
                                               " pixels; it needs more than 4 pixels on at least one side\n");
            } else {
                EXPECT_EQ(outcome.code, entry.computedCode) << outcome.printed;
                EXPECT_EQ(outcome.printed.find("too small"), std::string::npos) << outcome.printed;
            }
        }
    }
}

TEST_F(ExportedInProcess, NonFiniteSettingsAreRefusedBeforeAnythingIsDone)
{
    const std::string photo = dir.file("in.png");
    ASSERT_TRUE(plugin_test::writeTestPhoto(photo));
    std::vector<float> rgba = plugin_test::testPhotoRgba();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float strength, warmth;
        std::string line;
    };
    // Strength is reported before warmth. When both are non-finite, one line lists both, joined by
    // a comma. The values print as nan, inf and -inf.
    const Case cases[] = {
        {nan, 0.0f, "Invalid settings: strength nan is not a finite number\n"},
        {1.0f, inf, "Invalid settings: warmth inf is not a finite number\n"},
        {-inf, nan, "Invalid settings: strength -inf is not a finite number, warmth nan is not a finite number\n"},
    };
    for (const Case& c : cases) {
        const Outcome array = capture([&] {
            return processImageFromArray(&instance, rgba.data(), plugin_test::photoWidth, plugin_test::photoHeight, 0,
                                         false, quiet, c.strength, c.warmth);
        });
        EXPECT_EQ(array.code, CORVALLE_INVALID_ARGUMENT) << c.line;
        EXPECT_EQ(array.printed, c.line);
        const std::wstring in = widePath(photo);
        // A target beside the input, checked at the end to show that the refused file calls made
        // nothing.
        const std::wstring out = in + L".png";
        const Outcome file = capture([&] {
            return processImageFromFile(&instance, in.c_str(), out.c_str(), 0, 0, quiet, c.strength, c.warmth);
        });
        EXPECT_EQ(file.code, CORVALLE_INVALID_ARGUMENT) << c.line;
        EXPECT_EQ(file.printed, c.line);
    }
    // Neither entry loaded the photo, because the settings were refused first.
    EXPECT_EQ(engine->imageHandler.image.data, nullptr) << "no photo was loaded";
    EXPECT_FALSE(testing_support::fileExists(photo + ".png"));
    // The default settings are unchanged, so refused values are not stored in the instance.
    EXPECT_EQ(engine->GetSettingsInJson(), R"({"Alpha1":1.0,"Alpha2":0.0,"Layer":0,"Scale":-1})");
}

TEST_F(ExportedInProcess, CallsWithoutAWindowTakeBackTheirToasts)
{
    const std::string photo = dir.file("in.png");
    ASSERT_TRUE(plugin_test::writeTestPhoto(photo));
    // Raised before, for a window to come: it stays.
    engine->SetToast(36000000, "for the window", "");
    const std::vector<ImGuiToast> before = ImGui::NotificationsSnapshot();
    ASSERT_EQ(before.size(), 1u);

    // Without networks every save fails to compute and raises its toast.
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(processFile(photo, dir.file("out.png")).code, CORVALLE_SAVE_FAILED);
        std::vector<float> rgba = plugin_test::testPhotoRgba();
        EXPECT_EQ(processArray(rgba).code, CORVALLE_NO_OUTPUT);
    }
    const std::vector<ImGuiToast> after = ImGui::NotificationsSnapshot();
    // Only the earlier toast remains, with the same id, so it was kept rather than removed and
    // raised again.
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(std::string(after[0].content), "for the window");
    EXPECT_EQ(after[0].id, before[0].id);
}
