// showPluginWithImage with a real window on the private display, through
// Corvalle.so loaded with dlopen as an embedding application loads it: the
// close button, pressed the way a window manager reports it, ends it
// unapplied; Return applies once the retouch is ready.
#include "tests/filter/plugin_test_images.h"
#include "tests/support/private_display.h"
#include "tests/support/window_user.h"
#include "tools/corvalle_retouch/plugin_library.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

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

} // namespace
