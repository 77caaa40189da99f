// The display scale a window reports, for what the shell draws at the
// display's density (the UI's fallback framebuffer scale, the ring cursors).
#pragma once

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cmath>

// The window's horizontal content scale; 1 when GLFW gives none that is
// finite and above 0.
inline float windowContentScale(GLFWwindow* window)
{
    float x = 1.0f;
    float y = 1.0f;
    glfwGetWindowContentScale(window, &x, &y);
    return std::isfinite(x) && x > 0.0f ? x : 1.0f;
}
