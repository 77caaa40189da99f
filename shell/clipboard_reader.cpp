/*
 * Reads the X11 CLIPBOARD selection for Dear ImGui with a time limit. text() asks the selection's
 * owner to convert it to UTF-8 into a property on the GLFW window, polls for the SelectionNotify
 * reply until the deadline, then takes the property through takeProperty. Without an X11 display
 * or window it falls back to GLFW's own read. setText records what the editor copied and which
 * window then owned the clipboard, so a later read from that owner is answered from the stored
 * copy. read_ holds the returned text until the next call.
 */
#include "shell/clipboard_reader.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace {

// The selection's text as the owner converted it into `property` of
// `window`; empty for anything but UTF-8 text in one piece (a transfer in
// increments is far longer than any value typed into a field).
std::string takeProperty(Display* display, Window window, Atom property, Atom utf8)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string text;
    // The length is in 32-bit units, so up to 256 KiB arrive in one read; anything left over
    // (remaining > 0) gives empty text. Passing True deletes the property once it is read.
    if (XGetWindowProperty(display, window, property, 0, 1 << 16, True, AnyPropertyType, &type, &format, &items,
                           &remaining, &data) == Success &&
        data && format == 8 && (type == utf8 || type == XA_STRING) && remaining == 0)
        text.assign(reinterpret_cast<const char*>(data), items);
    // Xlib can return data even when a check fails, so it is freed on every path.
    if (data)
        XFree(data);
    return text;
}

} // namespace

const char* ClipboardReader::text(double seconds)
{
    // Cleared first so that every early return yields empty text, not the previous read.
    read_.clear();
    Display* display = glfwGetX11Display();
    const Window requestor = window_ ? glfwGetX11Window(window_) : None;
    // Without X11 handles, GLFW's read is used, and it has no time limit.
    if (!display || requestor == None) {
        const char* text = window_ ? glfwGetClipboardString(window_) : nullptr;
        read_ = text ? text : "";
        return read_.c_str();
    }
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Window owner = XGetSelectionOwner(display, clipboard);
    if (owner == None)
        return read_.c_str();
    if (owner == copiedOwner_) {
        read_ = copied_;
        return read_.c_str();
    }

    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom property = XInternAtom(display, "CORVALLE_CLIPBOARD", False);
    // The reply comes as a SelectionNotify event on requestor; XFlush sends the request now
    // instead of leaving it in Xlib's buffer.
    XConvertSelection(display, clipboard, utf8, property, requestor, CurrentTime);
    XFlush(display);
    // With the default of 1.0 seconds and a 2 ms sleep, about 500 checks are made before giving
    // up.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    XEvent event;
    while (!XCheckTypedWindowEvent(display, requestor, SelectionNotify, &event)) {
        if (std::chrono::steady_clock::now() >= giveUp)
            return read_.c_str();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A property of None means the owner refused the conversion.
    if (event.xselection.property != None)
        read_ = takeProperty(display, requestor, event.xselection.property, utf8);
    return read_.c_str();
}

void ClipboardReader::setText(const char* text)
{
    if (!window_ || !text)
        return;
    glfwSetClipboardString(window_, text);
    copied_ = text;
    Display* display = glfwGetX11Display();
    // When there is no display this is 0, which equals None, so the owner check above never
    // matches it.
    copiedOwner_ = display ? XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False)) : 0;
}

const char* ClipboardReader::textFor(void* reader)
{
    return static_cast<ClipboardReader*>(reader)->text();
}

void ClipboardReader::setTextFor(void* reader, const char* text)
{
    static_cast<ClipboardReader*>(reader)->setText(text);
}
