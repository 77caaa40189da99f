// The display scale a window reports, for what the shell draws at the
// display's density (the UI's fallback framebuffer scale, the pan cursors),
// and the device pixels of one window unit (the ring cursors).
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

// Device pixels per window unit: the framebuffer's width over the window's.
// 2 where the system scales windows on a dense display; 1 on X11 at any
// content scale, where windows are not scaled. The content scale while the
// window has no size yet.
inline float windowPixelScale(GLFWwindow* window)
{
    int windowWidth = 0, windowHeight = 0, framebufferWidth = 0, framebufferHeight = 0;
    glfwGetWindowSize(window, &windowWidth, &windowHeight);
    glfwGetFramebufferSize(window, &framebufferWidth, &framebufferHeight);
    const float scale = windowWidth > 0 ? float(framebufferWidth) / float(windowWidth) : 0.0f;
    return std::isfinite(scale) && scale > 0.0f ? scale : windowContentScale(window);
}
