#include "shell/glfw_session.h"

#include <cstdio>

namespace {

int& notInitialisedSeen()
{
    static int seen = 0;
    return seen;
}

void noteNotInitialised(int code, const char* /*description*/)
{
    if (code == GLFW_NOT_INITIALIZED)
        ++notInitialisedSeen();
}

// Errors of the editor window's own GLFW calls: one line on standard error.
void reportError(int code, const char* description)
{
    std::fprintf(stderr, "Corvalle window: GLFW error 0x%x: %s\n", code, description ? description : "");
}

} // namespace

bool glfwInitialisedByHost()
{
    // glfwGetTime is harmless when GLFW runs and reports NOT_INITIALIZED
    // when it does not; a callback of our own catches that report, so the
    // program's callback never sees it.
    GLFWerrorfun previous = glfwSetErrorCallback(noteNotInitialised);
    notInitialisedSeen() = 0;
    glfwGetTime();
    const bool initialised = notInitialisedSeen() == 0;
    glfwSetErrorCallback(previous);
    return initialised;
}

GlfwSession::GlfwSession()
{
    hostInitialised_ = glfwInitialisedByHost();
    hostErrorCallback_ = glfwSetErrorCallback(reportError);
    if (hostInitialised_) {
        hostContext_ = glfwGetCurrentContext();
        ready_ = true;
    } else {
        hostCharacterType_.emplace();
        ready_ = glfwInit() == GLFW_TRUE;
    }
}

GlfwSession::~GlfwSession()
{
    if (hostInitialised_) {
        // The window's context is gone; the program's is current again.
        glfwMakeContextCurrent(hostContext_);
    } else if (ready_) {
        glfwTerminate();
    }
    hostCharacterType_.reset();
    glfwSetErrorCallback(hostErrorCallback_);
}
