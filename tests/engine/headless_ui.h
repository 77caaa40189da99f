// A Dear ImGui context without a window, for tests of the editor's controls:
// frames are run by hand with the mouse and the keys set by the test.
#pragma once

#include <imgui.h>

#include <functional>

namespace engine_test {

class HeadlessUi {
public:
    // A 1280 x 800 display, the default font, no ini file.
    HeadlessUi();
    ~HeadlessUi();
    HeadlessUi(const HeadlessUi&) = delete;
    HeadlessUi& operator=(const HeadlessUi&) = delete;

    // One frame: a window without decoration at (0, 0) that fills the
    // display, with `body` drawn inside it.
    void frame(const std::function<void()>& body);
    // A left click at `at`: a frame hovering it, one pressing, one releasing
    // (buttons act on the release). `body` is drawn in each.
    void click(ImVec2 at, const std::function<void()>& body);

    void setMouse(ImVec2 at) { ImGui::GetIO().MousePos = at; }
    void setMouseDown(bool down) { ImGui::GetIO().MouseDown[0] = down; }
    // Holds or releases the key with that GLFW key code.
    void setKey(int glfwKey, bool down) { ImGui::GetIO().KeysDown[glfwKey] = down; }

private:
    ImGuiContext* context_;
};

} // namespace engine_test
