// Running corvalle-editor as a user does, on the test process's private
// display, for the tests of the program.
#pragma once

#include "tests/support/test_support.h"
#include "tests/support/window_user.h"
#include "tests/support/x11_windows.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace editor_app_test {

// Runs corvalle-editor with `arguments`; once a window titled `title` shows,
// `whileOpen` acts on it, then the close button ends it. The program's run
// once it ended.
testing_support::ProgramRun runEditor(const std::vector<std::string>& arguments,
                                      const std::string& title = testing_support::editorWindowTitle,
                                      const std::function<void(testing_support::x11::WindowId)>& whileOpen = nullptr);

// Whether two colours differ by at most `tolerance` in each of red, green
// and blue.
bool near(const uint8_t* rgba, const uint8_t* other, int tolerance);

// The window's own background, taken from its top-right corner, where
// nothing is drawn. A modal window (the progress window) dims everything
// behind it, that corner too.
class Background {
public:
    explicit Background(const testing_support::x11::RgbaImage& image) : colour_(corner(image), corner(image) + 3) {}
    bool dimmed(const testing_support::x11::RgbaImage& image) const { return corner(image)[0] > colour_[0] + 30; }
    bool drawnOn(const uint8_t* rgba) const { return !near(rgba, colour_.data(), 8); }

private:
    static const uint8_t* corner(const testing_support::x11::RgbaImage& image)
    {
        return image.pixel(image.width - 2, 2);
    }
    std::vector<uint8_t> colour_;
};

// Keeps `image` as `name`.png in $CORVALLE_SCREENSHOT_DIR when that is set.
void keepScreenshot(const testing_support::x11::RgbaImage& image, const std::string& name);

// What the window shows once `wanted` holds (the program draws in its own
// time, however loaded the machine), or its last capture when that never
// comes within a minute; kept as a screenshot `name`.
testing_support::x11::RgbaImage shown(testing_support::x11::WindowId window, const std::string& name,
                                      const std::function<bool(const testing_support::x11::RgbaImage&)>& wanted);

} // namespace editor_app_test
