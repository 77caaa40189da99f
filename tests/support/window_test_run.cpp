#include "tests/support/window_test_run.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace testing_support {

long runTestWindow(PhotoEngine& engine, const WindowTestOptions& options)
{
    InstantClock instant;
    long frames = 0;
    EditorWindowOptions window;
    window.width = options.width;
    window.height = options.height;
    window.clock = options.clock ? options.clock : &instant;
    window.hooks.adjustSizes = options.adjustSizes;
    window.hooks.afterPresent = [&](GLFWwindow* glfwWindow, const FrameReport& report) {
        ++frames;
        if (options.afterFrame)
            options.afterFrame(glfwWindow, report);
        if (frames == options.safetyFrames && !report.lastFrame) {
            ADD_FAILURE() << "the window was still open after " << frames << " frames";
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

} // namespace testing_support
