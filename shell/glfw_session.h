// GLFW for one editor window, inside a program that may use GLFW itself.
//
// GLFW is a shared library: an embedding program that uses it shares its
// state with the plug-in. So the session initialises GLFW only when the
// program has not (and then terminates it at the end), and otherwise leaves
// it initialised; it restores the program's error callback, its current
// GLFW context, its GLX context and its character-type locale when it ends.
#pragma once

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "platform/kept_character_type.h"
#include "shell/host_gl_context.h"

#include <optional>

class GlfwSession {
public:
    GlfwSession();
    ~GlfwSession();
    GlfwSession(const GlfwSession&) = delete;
    GlfwSession& operator=(const GlfwSession&) = delete;

    // False when GLFW cannot start (no display): no window can open.
    bool ready() const { return ready_; }

private:
    HostGlContext hostGlx_;
    GLFWerrorfun hostErrorCallback_ = nullptr;
    GLFWwindow* hostContext_ = nullptr;
    std::optional<KeptCharacterType> hostCharacterType_; // when GLFW is started here
    bool hostInitialised_ = false;
    bool ready_ = false;
};

// True when the program has initialised GLFW; asks without initialising it
// and without reporting to the program's error callback.
bool glfwInitialisedByHost();
