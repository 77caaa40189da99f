// An OpenGL 3.3 context on a hidden GLFW window of the private display, for
// tests of GL code without an editor window (the texture store). GLFW is
// initialised for the context's life.
#pragma once

#include <vector>

struct GLFWwindow;

namespace testing_support {

class GlTestContext {
public:
    GlTestContext();
    ~GlTestContext();
    GlTestContext(const GlTestContext&) = delete;
    GlTestContext& operator=(const GlTestContext&) = delete;

    // False when no context could be made (see CORVALLE_REQUIRE_PRIVATE_DISPLAY).
    bool ready() const { return window_ != nullptr; }
    GLFWwindow* window() const { return window_; }

private:
    bool initialised_ = false;
    GLFWwindow* window_ = nullptr;
};

// RGBA bytes of a GL texture, rows in the texture's order (row 0 first).
struct TextureBytes {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
};
TextureBytes readTexture(unsigned glName);
bool isGlTexture(unsigned glName);

} // namespace testing_support
