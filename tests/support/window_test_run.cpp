/*
 * Opens an editor window for a test through runEditorWindow, with an instant clock unless the
 * options give one, and counts the frames presented. The after-present hook does the per-frame
 * work: it hands each frame to the test's own hook first, then checks the wall-clock deadline.
 */
#include "tests/support/window_test_run.h"

#include <gtest/gtest.h>

#include <chrono>

// After gtest: the X11 headers define macros (None, ...) that clash with it.
#define GLFW_INCLUDE_NONE
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

namespace testing_support {

long runTestWindow(PhotoEngine& engine, const WindowTestOptions& options)
{
    InstantClock instant;
    long frames = 0;
    // The deadline starts before the window opens, so the window's setup counts against
    // safetySeconds too.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.safetySeconds);
    bool closedBySafetyNet = false;
    EditorWindowOptions window;
    window.width = options.width;
    window.height = options.height;
    window.clock = options.clock ? options.clock : &instant;
    window.hooks.adjustSizes = options.adjustSizes;
    window.hooks.afterPresent = [&](GLFWwindow* glfwWindow, const FrameReport& report) {
        ++frames;
        if (options.afterFrame)
            options.afterFrame(glfwWindow, report);
        // The flag keeps a slow close from adding a failure on every later frame, and a last frame
        // needs no close request.
        if (!closedBySafetyNet && !report.lastFrame && std::chrono::steady_clock::now() > giveUp) {
            ADD_FAILURE() << "the window was still open after " << options.safetySeconds << " s (" << frames
                          << " frames)";
            closedBySafetyNet = true;
            requestClose(glfwWindow);
        }
    };
    PhotoEngine* held = &engine;
    runEditorWindow(&held, window);
    return frames;
}

void requestClose(GLFWwindow* window)
{
    glfwSetWindowShouldClose(window, GLFW_TRUE);
}

std::optional<x11::RgbaImage> captureShown(GLFWwindow* window)
{
    // GLFW's own connection is synced first, because the capture reads the window through a
    // connection of its own.
    x11::syncDisplay(glfwGetX11Display());
    return x11::captureWindow(glfwGetX11Window(window));
}

} // namespace testing_support
