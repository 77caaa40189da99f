#include "tests/support/window_user.h"

#include "tests/support/xdotool.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace testing_support {

void whileWindowShows(const std::function<void()>& work, const WindowUser& user, const std::string& titlePrefix)
{
    std::atomic<bool> ended{false};
    std::thread person([&] {
        const std::optional<x11::WindowId> window = x11::waitForWindow(titlePrefix, 60.0);
        EXPECT_TRUE(window) << "no window titled " << titlePrefix << " appeared";
        if (window)
            user(*window, ended);
    });
    work();
    ended = true;
    person.join();
}

void pressReturnUntilEnded(x11::WindowId window, const std::atomic<bool>& ended)
{
    // Return applies once the first retouch is ready, which under the
    // sanitizers on a busy machine has taken most of a minute.
    constexpr double patience = 180.0;
    if (!xdotool::pressUntil(window, "Return", [&] { return ended.load(); }, patience)) {
        ADD_FAILURE() << "Return did not end the window";
        x11::sendCloseRequest(window);
    }
}

void pressCloseButton(x11::WindowId window, const std::atomic<bool>& /*ended*/)
{
    EXPECT_TRUE(x11::sendCloseRequest(window)) << "the close request could not be sent";
}

bool editorUndimmed(const x11::RgbaImage& image)
{
    const uint8_t red = image.pixel(image.width - 2, 2)[0];
    return red >= 10 && red < 60;
}

} // namespace testing_support
