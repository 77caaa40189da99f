// Keys by name for Dear ImGui 1.86, which names only navigation keys: the
// GLFW backend files every key under its GLFW key code in io.KeysDown, so
// letters, digits, brackets and the keypad are read there. Where a newer
// ImGui would say ImGuiKey_P, ImGuiKey_KeypadMultiply or ImGuiMod_Ctrl, the
// editor says IsShortcutHeld(GLFW_KEY_P), IsShortcutHeld(GLFW_KEY_KP_MULTIPLY),
// IsCtrlHeld().
#pragma once

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

namespace ImGuiKeys {

// Size of 1.86's key table (io.KeysDown).
constexpr int kKeyCount = int(sizeof(ImGuiIO::KeysDown) / sizeof(ImGuiIO::KeysDown[0]));

// True while the key with that GLFW key code (GLFW_KEY_P, GLFW_KEY_3, ...) is
// held. False outside an ImGui context or for a code beyond the key table.
inline bool IsHeld(int glfwKey)
{
    if (!ImGui::GetCurrentContext())
        return false;
    return glfwKey >= 0 && glfwKey < kKeyCount && ImGui::GetIO().KeysDown[glfwKey];
}

// True while the key is held as one of the editor's shortcuts: not while a
// text field takes the typing (Ctrl + click turns a slider into one), where
// the "e" of "1e2" must not pick the eraser nor a digit the model revision.
inline bool IsShortcutHeld(int glfwKey)
{
    return IsHeld(glfwKey) && !ImGui::GetIO().WantTextInput;
}

// True in the frame the key went down, and again at the key-repeat rate while
// it stays down when `repeat` is set.
inline bool IsPressed(int glfwKey, bool repeat)
{
    if (!ImGui::GetCurrentContext() || glfwKey < 0 || glfwKey >= kKeyCount)
        return false;
    return ImGui::IsKeyPressed(glfwKey, repeat);
}

// True while either Ctrl key is held.
inline bool IsCtrlHeld()
{
    return ImGui::GetCurrentContext() && ImGui::GetIO().KeyCtrl;
}

// 1.86's keyboard navigation turns the key mapped to ImGuiKey_Space into its
// "activate" input: once the navigation highlight is on a widget (after an
// arrow key, say), holding Space presses that widget again and again. The
// editor gives Space a meaning of its own (show the original photo), so Space
// is moved to a slot of the key table that no backend ever sets. The slot
// must stay mapped: 1.86 checks that ImGuiKey_Space is mapped while keyboard
// navigation is on. Call it after the platform backend has set io.KeyMap;
// calling it again changes nothing.
inline void KeepSpaceForTheEditor()
{
    if (ImGui::GetCurrentContext())
        ImGui::GetIO().KeyMap[ImGuiKey_Space] = kKeyCount - 1;
}

} // namespace ImGuiKeys
