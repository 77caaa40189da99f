// showPluginWithImage applied from the keyboard, with a real window on the
// private display, through Corvalle.so loaded with dlopen as an embedding
// application loads it: Return applies once the retouch is ready.
#include "tests/filter/plugin_test_images.h"
#include "tests/support/private_display.h"
#include "tests/support/x11_windows.h"
#include "tests/support/xdotool.h"
#include "tools/corvalle_retouch/plugin_library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

namespace x11 = testing_support::x11;
namespace xdotool = testing_support::xdotool;

// Return held for a few frames, as a person presses it (1.86 reads keys as
// held in a frame, so a press and release between two frames would be
// lost), again every half second until the window has ended (a press that
// reaches the window before it takes the keyboard is lost too). After a
// minute the window is closed instead, so a broken Apply fails the test
// rather than hanging it. True when a press was sent and the window ended.
bool pressReturnUntilEnded(x11::WindowId window, const std::atomic<bool>& ended)
{
    bool sent = false;
    for (int attempt = 0; attempt < 120 && !ended; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (ended)
            break;
        sent = xdotool::keyDown(window, "Return") || sent;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        // Released on the server: the window may have ended meanwhile.
        xdotool::run({"keyup", "Return"});
    }
    if (!ended) {
        ADD_FAILURE() << "Return did not end the window";
        x11::sendCloseRequest(window);
    }
    return sent;
}

TEST(ShowPluginWithImage, ReturnAppliesAndTheSettingsStayInTheInstance)
{
    CORVALLE_REQUIRE_PRIVATE_DISPLAY();
    std::string error;
    std::unique_ptr<PluginLibrary> plugin = PluginLibrary::open(CORVALLE_PLUGIN_PATH, error);
    ASSERT_NE(plugin, nullptr) << error;
    CorvalleInstance* instance = plugin->createInstance();
    ASSERT_NE(instance, nullptr);

    const std::vector<float> original = plugin_test::testPhotoRgba();
    std::vector<float> rgba = original;
    std::atomic<bool> pressed{false};
    std::atomic<bool> ended{false};
    // The window runs on this (the main) thread; the user's key comes from
    // elsewhere, once the window shows.
    std::thread user([&] {
        const std::optional<x11::WindowId> window = x11::waitForWindow("Corvalle Mirevo v.1.019", 60.0);
        if (window)
            pressed = pressReturnUntilEnded(*window, ended);
    });
    const int code = plugin->showPluginWithImage(instance, rgba.data(), plugin_test::photoWidth,
                                                 plugin_test::photoHeight);
    ended = true;
    user.join();
    EXPECT_TRUE(pressed) << "no editor window appeared";
    EXPECT_EQ(code, CORVALLE_APPLIED);
    EXPECT_EQ(rgba, original) << "the caller's array is read only";
    char json[256] = {};
    plugin->getSettingsInJson(instance, json, int32_t(sizeof(json)));
    EXPECT_STREQ(json, R"({"Alpha1":1.0,"Alpha2":0.0,"Layer":0,"Scale":-1})");
    plugin->clearInstance(instance);
}

} // namespace
