// showPluginWithImage with a real window on the private display, through
// Corvalle.so loaded with dlopen as an embedding application loads it: the
// close button, pressed the way a window manager reports it, ends it
// unapplied; Return applies once the retouch is ready.
#include "tests/filter/plugin_test_images.h"
#include "tests/support/private_display.h"
#include "tests/support/x11_windows.h"
#include "tests/support/xdotool.h"
#include "tools/corvalle_retouch/plugin_library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace {

namespace x11 = testing_support::x11;
namespace xdotool = testing_support::xdotool;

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

    // Runs the window on this (the main) thread on the test photo; the user
    // acts from elsewhere once it shows, and is told when it has ended.
    // The window's result code.
    int showWhile(const std::function<void(x11::WindowId, const std::atomic<bool>&)>& user)
    {
        std::atomic<bool> ended{false};
        std::thread person([&] {
            const std::optional<x11::WindowId> window = x11::waitForWindow("Corvalle Mirevo v.1.019", 60.0);
            EXPECT_TRUE(window) << "no editor window appeared";
            if (window)
                user(*window, ended);
        });
        const int code =
            plugin->showPluginWithImage(instance, rgba.data(), plugin_test::photoWidth, plugin_test::photoHeight);
        ended = true;
        person.join();
        return code;
    }

    std::unique_ptr<PluginLibrary> plugin;
    CorvalleInstance* instance = nullptr;
    const std::vector<float> original = plugin_test::testPhotoRgba();
    std::vector<float> rgba = original;
};

TEST_F(ShowPluginWithImage, OpensAWindowThatTheCloseButtonEndsUnapplied)
{
    std::atomic<bool> closeSent{false};
    const int code = showWhile([&](x11::WindowId window, const std::atomic<bool>&) {
        closeSent = x11::sendCloseRequest(window);
    });
    EXPECT_TRUE(closeSent);
    EXPECT_EQ(code, CORVALLE_NOT_APPLIED);
    EXPECT_EQ(rgba, original);

    // The window's verdict stops nothing that follows.
    EXPECT_EQ(plugin->processImageFromArray(instance, rgba.data(), plugin_test::photoWidth, plugin_test::photoHeight,
                                            0, false, nullptr, 0.0f, 0.0f),
              CORVALLE_DONE);
}

// Return until the window ends; after a minute the window is closed
// instead, so a broken Apply fails the test rather than hanging it.
TEST_F(ShowPluginWithImage, ReturnAppliesAndTheSettingsStayInTheInstance)
{
    const int code = showWhile([](x11::WindowId window, const std::atomic<bool>& ended) {
        if (!xdotool::pressUntil(window, "Return", [&] { return ended.load(); })) {
            ADD_FAILURE() << "Return did not end the window";
            x11::sendCloseRequest(window);
        }
    });
    EXPECT_EQ(code, CORVALLE_APPLIED);
    EXPECT_EQ(rgba, original) << "the caller's array is read only";
    char json[256] = {};
    plugin->getSettingsInJson(instance, json, int32_t(sizeof(json)));
    EXPECT_STREQ(json, R"({"Alpha1":1.0,"Alpha2":0.0,"Layer":0,"Scale":-1})");
}

} // namespace
