// The embedding program's OpenGL context. The plug-in runs inside another
// program, which may have a context of its own current on this thread (made
// with GLFW or directly with GLX); the editor window makes its own current
// while it runs, and the program's must be current again afterwards.
#pragma once

// Takes note of the thread's current GLX context and makes it current again
// when the scope ends, if it is no longer.
class HostGlContext {
public:
    HostGlContext();
    ~HostGlContext();
    HostGlContext(const HostGlContext&) = delete;
    HostGlContext& operator=(const HostGlContext&) = delete;

private:
    // GLX types kept opaque: the X11 headers' macros stay out of every file
    // that includes this one.
    void* display_ = nullptr;
    void* context_ = nullptr;
    unsigned long drawable_ = 0;
    unsigned long readDrawable_ = 0;
};
