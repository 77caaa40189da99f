// showPluginWithImage with a real window on the private display, through
// Corvalle.so loaded with dlopen as an embedding application loads it; the
// close button is pressed the way a window manager reports it.
#include "tests/filter/plugin_test_images.h"
#include "tests/support/private_display.h"
#include "tests/support/x11_windows.h"
#include "tools/corvalle_retouch/plugin_library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

namespace x11 = testing_support::x11;

TEST(ShowPluginWithImage, OpensAWindowThatTheCloseButtonEndsUnapplied)
{
    CORVALLE_REQUIRE_PRIVATE_DISPLAY();
    std::string error;
    std::unique_ptr<PluginLibrary> plugin = PluginLibrary::open(CORVALLE_PLUGIN_PATH, error);
    ASSERT_NE(plugin, nullptr) << error;
    CorvalleInstance* instance = plugin->createInstance();
    ASSERT_NE(instance, nullptr);

    const std::vector<float> original = plugin_test::testPhotoRgba();
    std::vector<float> rgba = original;
    std::atomic<bool> closeSent{false};
    // The window runs on this (the main) thread; the user's click comes from
    // elsewhere.
    std::thread user([&] {
        const std::optional<x11::WindowId> window = x11::waitForWindow("Corvalle Mirevo v.1.019", 60.0);
        if (window)
            closeSent = x11::sendCloseRequest(*window);
    });
    const int code = plugin->showPluginWithImage(instance, rgba.data(), plugin_test::photoWidth,
                                                 plugin_test::photoHeight);
    user.join();
    EXPECT_TRUE(closeSent) << "no editor window appeared";
    EXPECT_EQ(code, CORVALLE_NOT_APPLIED);
    EXPECT_EQ(rgba, original);

    // The window's verdict stops nothing that follows.
    EXPECT_EQ(plugin->processImageFromArray(instance, rgba.data(), plugin_test::photoWidth, plugin_test::photoHeight,
                                            0, false, nullptr, 0.0f, 0.0f),
              CORVALLE_DONE);
    plugin->clearInstance(instance);
}

} // namespace
