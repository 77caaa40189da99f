// The plug-in runs inside another program that may use GLFW and OpenGL
// itself: the editor window must leave its GLFW state, error callback and
// current context as it found them, and terminate GLFW only when it was the
// one that initialised it.
#include "shell/glfw_session.h"
#include "tests/support/private_display.h"
#include "tests/support/recording_engine.h"
#include "tests/support/test_support.h"
#include "tests/support/window_test_run.h"

#define GLFW_EXPOSE_NATIVE_X11
#define GLFW_EXPOSE_NATIVE_GLX
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

using testing_support::RecordingEngine;
using testing_support::WindowTestOptions;

int hostErrors = 0;
void hostErrorCallback(int, const char*)
{
    ++hostErrors;
}

TEST(HostState, AProgramsGlfwContextAndErrorCallbackComeBackAndGlfwStaysInitialised)
{
    CORVALLE_REQUIRE_PRIVATE_DISPLAY();
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    glfwSetErrorCallback(hostErrorCallback);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* host = glfwCreateWindow(32, 32, "host program", nullptr, nullptr);
    glfwDefaultWindowHints();
    ASSERT_NE(host, nullptr);
    glfwMakeContextCurrent(host);
    const GLXContext hostGlx = glfwGetGLXContext(host);

    RecordingEngine engine;
    engine.endAtFrame = 2;
    EXPECT_EQ(testing_support::runTestWindow(engine, WindowTestOptions()), 3);

    EXPECT_TRUE(glfwInitialisedByHost()) << "the program's GLFW was terminated";
    EXPECT_EQ(glfwGetCurrentContext(), host);
    EXPECT_EQ(glXGetCurrentContext(), hostGlx);
    EXPECT_EQ(glfwSetErrorCallback(nullptr), &hostErrorCallback);
    EXPECT_EQ(glfwGetWindowAttrib(host, GLFW_VISIBLE), GLFW_FALSE) << "the program's window is gone";
    EXPECT_EQ(hostErrors, 0);
    glfwDestroyWindow(host);
    glfwTerminate();
}

TEST(HostState, GlfwStartedForTheWindowEndsWithItAndARawGlxContextComesBack)
{
    CORVALLE_REQUIRE_PRIVATE_DISPLAY();
    // A program drawing with GLX directly, its context current.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    ASSERT_NE(visual, nullptr);
    const GLXContext context = glXCreateContext(display, visual, nullptr, True);
    XSetWindowAttributes windowAttributes = {};
    windowAttributes.colormap = XCreateColormap(display, RootWindow(display, visual->screen), visual->visual, AllocNone);
    const Window window = XCreateWindow(display, RootWindow(display, visual->screen), 0, 0, 16, 16, 0, visual->depth,
                                        InputOutput, visual->visual, CWColormap, &windowAttributes);
    XFree(visual);
    ASSERT_TRUE(glXMakeCurrent(display, window, context));

    // The program runs in the "C" locale on a desktop of another language,
    // which GLFW's start takes up when it finds "C".
    const testing_support::ScopedEnv language("LC_ALL", std::string("C.UTF-8"));
    ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");

    RecordingEngine engine;
    engine.endAtFrame = 1;
    EXPECT_EQ(testing_support::runTestWindow(engine, WindowTestOptions()), 2);

    EXPECT_FALSE(glfwInitialisedByHost()) << "GLFW was left initialised";
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C") << "the program's character type changed";
    EXPECT_EQ(glXGetCurrentContext(), context);
    EXPECT_EQ(glXGetCurrentDrawable(), window);
    glXMakeCurrent(display, None, nullptr);
    glXDestroyContext(display, context);
    XDestroyWindow(display, window);
    XFreeColormap(display, windowAttributes.colormap);
    XCloseDisplay(display);
}

} // namespace
