// showPluginWithImage with a real window on the private display, through
// Corvalle.so loaded with dlopen as an embedding application loads it: the
// close button, pressed the way a window manager reports it, ends it
// unapplied; Return applies once the retouch is ready; a window ended
// without applying leaves the settings as they were.
#include "tests/filter/plugin_test_images.h"
#include "tests/support/private_display.h"
#include "tests/support/window_user.h"
#include "tests/support/x11_windows.h"
#include "tests/support/xdotool.h"
#include "tools/corvalle_retouch/plugin_library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace x11 = testing_support::x11;
namespace xdotool = testing_support::xdotool;

// The blue of " Apply ": nothing else in the editor's grey theme, nor the
// test photo, is that blue.
bool accentBlue(const uint8_t* rgba)
{
    return rgba[2] >= 130 && rgba[2] - rgba[0] >= 100 && rgba[2] - rgba[1] >= 60;
}

// " Apply " as the window drew it once no modal window covers it (the first
// retouch under the sanitizers on a busy machine takes minutes).
std::optional<x11::PixelArea> applyButtonOnceReady(x11::WindowId window)
{
    std::optional<x11::PixelArea> apply;
    const std::optional<x11::RgbaImage> ready = x11::captureUntil(
        window,
        [&](const x11::RgbaImage& image) {
            apply = x11::largestArea(image, accentBlue);
            return testing_support::editorUndimmed(image) && apply && apply->pixels >= 200;
        },
        180.0);
    return ready ? apply : std::nullopt;
}

// Drags the Blend slider from its middle to its right end; again when a modal
// window (the progress of the first retouch, which can open after a first
// frame that looks ready) took the drag. " Apply " where it was drawn, or
// none when the slider never moved.
std::optional<x11::PixelArea> raiseBlend(x11::WindowId window)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::optional<x11::PixelArea> apply = applyButtonOnceReady(window);
        const std::optional<x11::RgbaImage> before = x11::captureWhenSteady(window);
        if (!apply || !before)
            return std::nullopt;
        if (!xdotool::drag(window, 710, 26, 1000, 26))
            return std::nullopt;
        const std::optional<x11::RgbaImage> after = x11::captureWhenSteady(window);
        if (after && testing_support::editorUndimmed(*after) &&
            x11::changedPixels(*before, *after, 456, 10, 965, 45) > 20)
            return apply;
    }
    return std::nullopt;
}

// " Cancel ", the last button of the bottom row: the first thing drawn right
// of " Apply " on its row, on the window's own background.
std::optional<int> cancelButtonX(x11::WindowId window, const x11::PixelArea& apply)
{
    const std::optional<x11::RgbaImage> image = x11::captureWhenSteady(window);
    if (!image)
        return std::nullopt;
    const uint8_t* background = image->pixel(image->width - 2, 2);
    const int y = apply.centreY();
    for (int x = apply.right + 2; x < image->width - 2; ++x) {
        const uint8_t* pixel = image->pixel(x, y);
        if (std::abs(pixel[0] - background[0]) > 8)
            return x + 12;
    }
    return std::nullopt;
}

// Waits for the window's work to end; a window still open after a minute is
// closed, so a press that went nowhere fails the test instead of hanging it.
void expectEnded(x11::WindowId window, const std::atomic<bool>& ended, const char* what)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!ended.load() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!ended.load()) {
        ADD_FAILURE() << what << " did not end the window";
        x11::sendCloseRequest(window);
    }
}

class ShowPluginWithImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVALLE_REQUIRE_PRIVATE_DISPLAY();
        std::string error;
        plugin = PluginLibrary::open(CORVALLE_PLUGIN_PATH, error);
        ASSERT_NE(plugin, nullptr) << error;
        instance = plugin->createInstance();
        ASSERT_NE(instance, nullptr);
    }
    void TearDown() override
    {
        if (plugin && instance)
            plugin->clearInstance(instance);
    }

    // Runs the window on this (the main) thread on the test photo while
    // `user` acts on it; the window's result code.
    int showWhile(const testing_support::WindowUser& user)
    {
        int code = 0;
        testing_support::whileWindowShows(
            [&] {
                code = plugin->showPluginWithImage(instance, rgba.data(), plugin_test::photoWidth,
                                                   plugin_test::photoHeight);
            },
            user);
        return code;
    }

    std::unique_ptr<PluginLibrary> plugin;
    CorvalleInstance* instance = nullptr;
    const std::vector<float> original = plugin_test::testPhotoRgba();
    std::vector<float> rgba = original;
};

TEST_F(ShowPluginWithImage, OpensAWindowThatTheCloseButtonEndsUnapplied)
{
    const int code = showWhile(testing_support::pressCloseButton);
    EXPECT_EQ(code, CORVALLE_NOT_APPLIED);
    EXPECT_EQ(rgba, original);

    // The window's verdict stops nothing that follows.
    EXPECT_EQ(plugin->processImageFromArray(instance, rgba.data(), plugin_test::photoWidth, plugin_test::photoHeight,
                                            0, false, nullptr, 0.0f, 0.0f),
              CORVALLE_DONE);
}

TEST_F(ShowPluginWithImage, ReturnAppliesAndTheSettingsStayInTheInstance)
{
    const int code = showWhile(testing_support::pressReturnUntilEnded);
    EXPECT_EQ(code, CORVALLE_APPLIED);
    EXPECT_EQ(rgba, original) << "the caller's array is read only";
    char json[256] = {};
    plugin->getSettingsInJson(instance, json, int32_t(sizeof(json)));
    EXPECT_STREQ(json, R"({"Alpha1":1.0,"Alpha2":0.0,"Layer":0,"Scale":-1})");
}

// The window edits the instance's settings as the user moves them; a window
// ended without applying must drop those edits, or the next window and
// getSettingsInJson show what the user threw away.
TEST_F(ShowPluginWithImage, SettingsChangedInAWindowEndedUnappliedAreDropped)
{
    struct Case {
        const char* name;
        std::function<void(x11::WindowId, const x11::PixelArea& apply, const std::atomic<bool>& ended)> end;
    };
    const Case cases[] = {
        {"the close button",
         [](x11::WindowId window, const x11::PixelArea&, const std::atomic<bool>& ended) {
             testing_support::pressCloseButton(window, ended);
             expectEnded(window, ended, "the close button");
         }},
        {"Cancel",
         [](x11::WindowId window, const x11::PixelArea& apply, const std::atomic<bool>& ended) {
             const std::optional<int> cancelX = cancelButtonX(window, apply);
             EXPECT_TRUE(cancelX) << "no \" Cancel \" drawn right of \" Apply \"";
             if (cancelX) {
                 EXPECT_TRUE(xdotool::click(window, *cancelX, apply.centreY()));
             }
             expectEnded(window, ended, "Cancel");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case from a new instance, so that its drag changes the setting.
        plugin->clearInstance(instance);
        instance = plugin->createInstance();
        ASSERT_NE(instance, nullptr);
        char before[256] = {};
        plugin->getSettingsInJson(instance, before, int32_t(sizeof(before)));
        const int code = showWhile([&](x11::WindowId window, const std::atomic<bool>& ended) {
            const std::optional<x11::PixelArea> apply = raiseBlend(window);
            EXPECT_TRUE(apply) << "the Blend slider could not be moved";
            if (!apply) {
                x11::sendCloseRequest(window);
                return;
            }
            c.end(window, *apply, ended);
        });
        EXPECT_EQ(code, CORVALLE_NOT_APPLIED);
        char after[256] = {};
        plugin->getSettingsInJson(instance, after, int32_t(sizeof(after)));
        EXPECT_STREQ(after, before);
    }
}

} // namespace
