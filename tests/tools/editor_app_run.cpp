#include "tests/tools/editor_app_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>

namespace editor_app_test {

namespace x11 = testing_support::x11;

testing_support::ProgramRun runEditor(const std::vector<std::string>& arguments, const std::string& title,
                                      const std::function<void(x11::WindowId)>& whileOpen)
{
    std::vector<std::string> command = {CORVALLE_EDITOR_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return testing_support::runWhileWindowShows(
        command,
        [&](x11::WindowId window, const std::atomic<bool>& /*ended*/) {
            if (whileOpen)
                whileOpen(window);
            EXPECT_TRUE(x11::sendCloseRequest(window));
        },
        title);
}

bool near(const uint8_t* rgba, const uint8_t* other, int tolerance)
{
    for (int c = 0; c < 3; ++c) {
        if (std::abs(int(rgba[c]) - int(other[c])) > tolerance)
            return false;
    }
    return true;
}

void keepScreenshot(const x11::RgbaImage& image, const std::string& name)
{
    const char* folder = std::getenv("CORVALLE_SCREENSHOT_DIR");
    if (folder) {
        EXPECT_TRUE(x11::savePng(image, std::string(folder) + "/" + name + ".png")) << name;
    }
}

x11::RgbaImage shown(x11::WindowId window, const std::string& name,
                     const std::function<bool(const x11::RgbaImage&)>& wanted)
{
    std::optional<x11::RgbaImage> image = x11::captureUntil(window, wanted);
    if (!image)
        image = x11::captureWindow(window);
    EXPECT_TRUE(image);
    if (!image)
        return {};
    keepScreenshot(*image, name);
    return *image;
}

} // namespace editor_app_test
