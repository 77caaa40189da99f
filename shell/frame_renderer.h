// The frame renderer: the Dear ImGui context with its GLFW and OpenGL 3
// backends for the life of one editor window, and one editor frame per
// display refresh.
//
// A frame (drawFrame):
//   retired textures released      holding the engine's predictionLock
//   texture store frame start      released textures deleted, pending ones uploaded
//   colour profile taken           IsICCChanged / GetICC; the window does no
//                                  colour management, so it is taken and dropped
//   minimised or zero size         the engine's frame is skipped
//   Dear ImGui frame started       frame time = one refresh period
//   LoadWindow(w, h - strip)       window size in screen units less the menu strip
//   menu strip drawn
//   rendered and presented         viewport = framebuffer; the store uploads what
//                                  the frame made and maps draw ids to GL names
//   last frame (LoadWindow false)  end steps: backends shut down, texture store
//                                  closed, context destroyed
//   PostWindowRender               after every frame, the last included
#pragma once

#include "platform/gl_texture_store.h"
#include "shell/clipboard_reader.h"
#include "shell/key_taps.h"

#include <functional>
#include <optional>
#include <string>

struct GLFWwindow;
struct ImGuiContext;
class PhotoEngine;

// The window's sizes as a frame sees them.
struct FrameSizes {
    int windowWidth = 0; // screen units
    int windowHeight = 0;
    int framebufferWidth = 0; // pixels
    int framebufferHeight = 0;
    bool iconified = false;
};

// What a drawn frame reports to the after-frame hook.
struct FrameReport {
    long frameIndex = 0; // 0 for the first drawn frame
    bool lastFrame = false;
    FrameSizes sizes;
    float menuStripHeight = 0.0f;
};

// Test hooks, all optional, called on the window's thread.
struct FrameHooks {
    // May change the sizes a frame sees (a zero-size window cannot be made
    // under a display without a window manager).
    std::function<void(FrameSizes&)> adjustSizes;
    // After a drawn frame was presented, before the end steps of the last.
    std::function<void(GLFWwindow*, const FrameReport&)> afterPresent;
};

class FrameRenderer {
public:
    // Creates the context (keyboard navigation on, no ini file, the editor's
    // own cursors), sets the framebuffer scale and installs the backends on
    // `window`, whose GL context must be current. GLFW callbacks installed
    // before this stay and are chained by the backend.
    FrameRenderer(GLFWwindow* window, PhotoEngine** engineRef, FrameHooks hooks);
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    // False when the OpenGL 3 backend could not start: no frame can be drawn.
    bool ready() const { return ready_; }
    // Hands the engine the window's device and prepares it (theme, font,
    // icons, the photo's textures; the prediction starts). Once, before the
    // first frame, so the font atlas holds the editor's font when the
    // backend builds its texture.
    void start();

    enum class FrameOutcome { Drawn, Skipped, Ended };
    // One refresh; Ended after the frame in which LoadWindow returned false.
    FrameOutcome drawFrame(float frameTime);
    // The end steps, once: the engine loses the device, the backends shut
    // down, the texture store closes, the context is destroyed.
    void end();

private:
    GLFWwindow* window_;
    PhotoEngine** engineRef_;
    FrameHooks hooks_;
    ImGuiContext* previousContext_ = nullptr;
    ImGuiContext* context_ = nullptr;
    bool platformBackend_ = false;
    bool rendererBackend_ = false;
    std::optional<gl_texture_store::Session> textureStore_;
    // Keeps a key tapped between two frames for the frame after it.
    std::optional<KeyTaps> keyTaps_;
    std::optional<ClipboardReader> clipboard_;
    // The title last given to the window: it follows the photo the engine
    // has open, which the start screen and the list can change.
    std::string title_;
    bool ready_ = false;
    bool ended_ = false;
    long frameIndex_ = 0;
};

// The UI's framebuffer scale for a frame's sizes: framebuffer pixels per
// window unit, and the content scale when a size is 0. Always finite and
// above 0.
float framebufferScale(GLFWwindow* window, const FrameSizes& sizes);
FrameSizes currentFrameSizes(GLFWwindow* window);
