// A Dear ImGui context without a window, for tests of the editor's controls:
// frames are run by hand with the mouse and the keys set by the test, and the
// texts a frame drew can be read back from its draw data.
#pragma once

#include <imgui.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine_test {

// The current font's visible glyphs by the texture coordinates of their
// first corner, which name the glyph a quad of draw data shows.
using GlyphsByCorner = std::map<std::pair<float, float>, const ImFontGlyph*>;
GlyphsByCorner fontGlyphsByCorner();

class HeadlessUi {
public:
    // A 1280 x 800 display, the default font, no ini file, 60 frames a second.
    HeadlessUi();
    ~HeadlessUi();
    HeadlessUi(const HeadlessUi&) = delete;
    HeadlessUi& operator=(const HeadlessUi&) = delete;

    // One frame: a window without decoration at (0, 0) that fills the
    // display, with `body` drawn inside it.
    void frame(const std::function<void()>& body);
    // One frame with nothing around `body`, for code that makes its own
    // windows (the editor's main window).
    void bareFrame(const std::function<void()>& body);
    // A left click at `at`: a frame hovering it, one pressing, one releasing
    // (buttons act on the release). `body` is drawn in each.
    void click(ImVec2 at, const std::function<void()>& body);
    // The same with bare frames.
    void bareClick(ImVec2 at, const std::function<void()>& body);
    // A bare click where the last frame drew `text` (blanks ignored); false,
    // and no frame, when it was not drawn.
    bool bareClickOn(const std::string& text, const std::function<void()>& body);
    // Inside a frame: the centre of the item drawn last (a button to click).
    static ImVec2 lastItemCentre();

    // Each call works on this object's context (several may exist at once)
    // and leaves it current.
    void setMouse(ImVec2 at) { io().MousePos = at; }
    void setMouseDown(bool down) { io().MouseDown[0] = down; }
    // 0 left, 1 right, 2 middle.
    void setMouseButton(int button, bool down) { io().MouseDown[button] = down; }
    // Wheel notches for the next frame only.
    void setWheel(float notches) { io().MouseWheel = notches; }
    void setCtrl(bool down) { io().KeyCtrl = down; }
    // Characters typed before the next frame.
    void type(const char* text) { io().AddInputCharactersUTF8(text); }
    void setDeltaTime(float seconds) { io().DeltaTime = seconds; }
    // Holds or releases the key with that GLFW key code.
    void setKey(int glfwKey, bool down) { io().KeysDown[glfwKey] = down; }
    // Keyboard navigation on, with io.KeyMap as ImGui's GLFW backend sets it.
    void useKeyboardNavigation();
    // The display's size (the editor window's size in window units).
    void setDisplaySize(ImVec2 size) { io().DisplaySize = size; }
    // This object's context made current; its io.
    ImGuiIO& io()
    {
        ImGui::SetCurrentContext(context_);
        return ImGui::GetIO();
    }

    // Whether the last frame drew `text`. Texts are read back from the
    // font's glyphs, which have no blanks: blanks in `text` are ignored.
    bool drew(const std::string& text) const;
    // Centre of the topmost place where the last frame drew `text` (the
    // last drawn, as popups are drawn after the windows beneath them).
    std::optional<ImVec2> find(const std::string& text) const;
    // How many times the last frame drew `text`.
    int count(const std::string& text) const;
    // Every line of text the last frame drew, without blanks.
    std::vector<std::string> drawnLines() const;

private:
    struct Glyph {
        char character;
        ImVec2 centre;
    };
    struct Line {
        std::string text;
        std::vector<Glyph> glyphs;
    };
    std::vector<Line> readLines() const;
    // Hover, press, release: three frames run by `runFrame`.
    void clickWith(ImVec2 at, const std::function<void()>& runFrame);

    ImGuiContext* context_;
};

} // namespace engine_test
