/*
 * Gives tests a current OpenGL 3.3 core context by creating a hidden 64 by 64 GLFW window. The
 * destructor destroys the window and terminates GLFW only for the steps the constructor completed.
 * readTexture and isGlTexture work on whatever context is current when they are called.
 */
#include "tests/support/gl_test_context.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <GL/gl.h>

namespace testing_support {

GlTestContext::GlTestContext()
{
    initialised_ = glfwInit() == GLFW_TRUE;
    if (!initialised_)
        return;
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    window_ = glfwCreateWindow(64, 64, "GL test context", nullptr, nullptr);
    // Restores the default hints, so a window created later in the process is neither hidden nor
    // forced to 3.3 core.
    glfwDefaultWindowHints();
    if (window_)
        glfwMakeContextCurrent(window_);
}

GlTestContext::~GlTestContext()
{
    if (window_)
        glfwDestroyWindow(window_);
    if (initialised_)
        glfwTerminate();
}

// Binds the texture to read its level 0 size and pixels, then restores the previous 2D binding. A
// texture of zero size yields empty bytes without a read.
TextureBytes readTexture(unsigned glName)
{
    TextureBytes result;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, glName);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &result.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &result.height);
    result.rgba.resize(size_t(result.width) * size_t(result.height) * 4);
    // Pack alignment 1 keeps the rows tightly packed, so width × 4 bytes per row matches the
    // buffer size for any width.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!result.rgba.empty())
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, result.rgba.data());
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    return result;
}

bool isGlTexture(unsigned glName)
{
    return glIsTexture(glName) == GL_TRUE;
}

} // namespace testing_support
