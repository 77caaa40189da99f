// Keys by name for Dear ImGui 1.86, which names only navigation keys: the
// GLFW backend files every key under its GLFW key code in io.KeysDown, so
// letters and digits are read there.
#pragma once

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

namespace ImGuiKeys {

// True while the key with that GLFW key code (GLFW_KEY_P, GLFW_KEY_3, ...) is
// held. False outside an ImGui context or for a code beyond the key table.
inline bool IsHeld(int glfwKey)
{
    if (!ImGui::GetCurrentContext())
        return false;
    const ImGuiIO& io = ImGui::GetIO();
    constexpr int keyCount = int(sizeof(io.KeysDown) / sizeof(io.KeysDown[0]));
    return glfwKey >= 0 && glfwKey < keyCount && io.KeysDown[glfwKey];
}

} // namespace ImGuiKeys
