// The clipboard for the editor's text fields (a value typed into a slider),
// read with a time limit.
//
// ImGui's paste goes through GLFW, which on X11 waits for the clipboard's
// owner to answer without end. An owner that cannot answer froze the editor
// for good: the plug-in's own GTK connection, which owns what was copied in
// a file chooser and is served only while a chooser runs, or a host whose
// event loop waits for this modal window. This reader asks the owner itself
// and gives up after a second; what the editor copied itself it answers from
// its own copy, as GLFW serves it only between frames.
#pragma once

#include <string>

struct GLFWwindow;

class ClipboardReader {
public:
    explicit ClipboardReader(GLFWwindow* window) : window_(window) {}

    // The clipboard's text, empty when there is none or its owner did not
    // answer within `seconds`. Valid until the next call.
    const char* text(double seconds = 1.0);
    // Puts `text` on the clipboard (GLFW owns it then).
    void setText(const char* text);

    // For ImGuiIO's GetClipboardTextFn and SetClipboardTextFn, with the
    // reader as the user data.
    static const char* textFor(void* reader);
    static void setTextFor(void* reader, const char* text);

private:
    GLFWwindow* window_;
    std::string read_;
    std::string copied_;
    unsigned long copiedOwner_ = 0; // the X window that owned the clipboard once the editor copied
};
