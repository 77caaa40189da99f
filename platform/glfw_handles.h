// Owners of GLFW handles: a window and a cursor are destroyed with their
// owner, so no path out of the window (an exception included) leaks one.
#pragma once

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <memory>

struct GlfwWindowDeleter {
    void operator()(GLFWwindow* window) const { glfwDestroyWindow(window); }
};
using GlfwWindowHandle = std::unique_ptr<GLFWwindow, GlfwWindowDeleter>;

struct GlfwCursorDeleter {
    void operator()(GLFWcursor* cursor) const { glfwDestroyCursor(cursor); }
};
using GlfwCursorHandle = std::unique_ptr<GLFWcursor, GlfwCursorDeleter>;
