// The editor's clipboard on the private display: another client's text is
// read, one that never answers costs the time limit and no more (GLFW's own
// read waited for it for good), and what the editor copied comes back
// without a round trip.
#include "shell/clipboard_reader.h"
#include "tests/support/private_display.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// Another program on the display that takes the clipboard, on a connection
// of its own, and answers requests for its text only when `answers`.
class ClipboardOwner {
public:
    ClipboardOwner(std::string text, bool answers) : text_(std::move(text)), answers_(answers)
    {
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        utf8_ = XInternAtom(display_, "UTF8_STRING", False);
        XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
        XSync(display_, False);
        serving_ = std::thread([this] { serve(); });
    }
    ~ClipboardOwner()
    {
        stop_ = true;
        if (serving_.joinable())
            serving_.join();
        if (display_) {
            XDestroyWindow(display_, window_);
            XCloseDisplay(display_);
        }
    }
    bool owns() const { return display_ != nullptr; }

private:
    void serve()
    {
        while (!stop_) {
            XEvent event;
            if (!XCheckTypedWindowEvent(display_, window_, SelectionRequest, &event)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            if (!answers_)
                continue;
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply = {};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            reply.xselection.property = request.property;
            XChangeProperty(display_, request.requestor, request.property, utf8_, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text_.data()), int(text_.size()));
            XSendEvent(display_, request.requestor, False, 0, &reply);
            XFlush(display_);
        }
    }

    std::string text_;
    bool answers_;
    Display* display_ = nullptr;
    Window window_ = 0;
    Atom clipboard_ = 0, utf8_ = 0;
    std::atomic<bool> stop_{false};
    std::thread serving_;
};

class ClipboardReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVALLE_REQUIRE_PRIVATE_DISPLAY();
        ASSERT_EQ(glfwInit(), GLFW_TRUE);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(32, 32, "clipboard", nullptr, nullptr);
        glfwDefaultWindowHints();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        if (window)
            glfwDestroyWindow(window);
        glfwTerminate();
    }

    GLFWwindow* window = nullptr;
};

} // namespace

TEST_F(ClipboardReaderTest, AnotherProgramsTextIsRead)
{
    const ClipboardOwner owner("50,5", true);
    ASSERT_TRUE(owner.owns());
    ClipboardReader reader(window);
    EXPECT_STREQ(reader.text(30.0), "50,5");
}

TEST_F(ClipboardReaderTest, AnOwnerThatNeverAnswersGivesNothing)
{
    const ClipboardOwner owner("never sent", false);
    ASSERT_TRUE(owner.owns());
    ClipboardReader reader(window);
    EXPECT_STREQ(reader.text(0.2), "");
    // Once another program answers, its text is read again.
    const ClipboardOwner answering("12.5", true);
    ASSERT_TRUE(answering.owns());
    EXPECT_STREQ(reader.text(30.0), "12.5");
}

TEST_F(ClipboardReaderTest, WhatTheEditorCopiedComesBack)
{
    ClipboardReader reader(window);
    reader.setText("150");
    // GLFW serves the request only between frames, which a paste is not.
    EXPECT_STREQ(reader.text(0.2), "150");
}
