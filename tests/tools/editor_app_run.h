// Running corvalle-editor as a user does, on the test process's private
// display, for the tests of the program.
#pragma once

#include "tests/support/test_support.h"
#include "tests/support/window_user.h"
#include "tests/support/x11_windows.h"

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

// Keeps `image` as `name`.png in $CORVALLE_SCREENSHOT_DIR when that is set.
void keepScreenshot(const testing_support::x11::RgbaImage& image, const std::string& name);

// What the window shows once `wanted` holds (the program draws in its own
// time, however loaded the machine), or its last capture when that never
// comes within a minute; kept as a screenshot `name`.
testing_support::x11::RgbaImage shown(testing_support::x11::WindowId window, const std::string& name,
                                      const std::function<bool(const testing_support::x11::RgbaImage&)>& wanted);

} // namespace editor_app_test
