/*
 * Owns one Dear ImGui context with its GLFW and OpenGL 3 backends for the editor window, and draws
 * one frame per drawFrame call. The constructor saves the caller's ImGui context, sets up IO, key
 * taps and the clipboard, and is ready only when both backends initialise. start() hands the
 * window to the engine under predictionLock and calls Prepare. Each frame releases retired
 * textures, skips a minimised or empty window, builds the editor and menu strip, renders, swaps
 * and reports to the hooks. end() runs once, from drawFrame or the destructor, and restores the
 * previous context.
 */
#include "shell/frame_renderer.h"

#include "engine/PhotoEngine.h"
#include "platform/content_scale.h"
#include "platform/display_text.h"
#include "platform/texture_store.h"
#include "shell/menu_strip.h"
#include "ui/imgui_keys.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <GL/gl.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

bool positiveFinite(float value)
{
    return std::isfinite(value) && value > 0.0f;
}

// Released under the engine's hand-off lock, under which the prediction
// thread retires them.
void releaseRetiredTextures(PhotoEngine& engine)
{
    // The prediction thread retires textures under this same lock, so none is added while the
    // slots are being released.
    std::lock_guard<std::mutex> lock(engine.predictionLock);
    for (void*& slot : engine.retiredTextures) {
        if (slot) {
            Metal_ReleaseTexture(slot);
            // Nulling the slot keeps the next frame from releasing it a second time.
            slot = nullptr;
        }
    }
}

void takeColourProfile(PhotoEngine& engine)
{
    if (!engine.IsICCChanged())
        return;
    unsigned char* profile = nullptr;
    unsigned size = 0;
    engine.imageHandler.GetICC(&profile, &size);
    // GetICC hands the buffer to the caller, which frees it with delete[]; a null buffer makes
    // this a no-op.
    delete[] profile;
}

} // namespace

FrameSizes currentFrameSizes(GLFWwindow* window)
{
    FrameSizes sizes;
    glfwGetWindowSize(window, &sizes.windowWidth, &sizes.windowHeight);
    glfwGetFramebufferSize(window, &sizes.framebufferWidth, &sizes.framebufferHeight);
    sizes.iconified = glfwGetWindowAttrib(window, GLFW_ICONIFIED) == GLFW_TRUE;
    return sizes;
}

float framebufferScale(GLFWwindow* window, const FrameSizes& sizes)
{
    if (sizes.windowWidth > 0 && sizes.framebufferWidth > 0) {
        // Example: a window 1280 wide with a framebuffer 2560 wide gives a scale of 2. A zero
        // width, as when the window is minimised, falls back to the content scale.
        const float scale = float(sizes.framebufferWidth) / float(sizes.windowWidth);
        if (positiveFinite(scale))
            return scale;
    }
    return windowContentScale(window);
}

FrameRenderer::FrameRenderer(GLFWwindow* window, PhotoEngine** engineRef, FrameHooks hooks)
    : window_(window), engineRef_(engineRef), hooks_(std::move(hooks))
{
    IMGUI_CHECKVERSION();
    // Saved so that end() can put back the embedding program's context.
    previousContext_ = ImGui::GetCurrentContext();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGui::StyleColorsDark();
    ImGuiIO& io = ImGui::GetIO();
    // With both set to null, ImGui writes no settings file and no log file.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NoMouseCursorChange;

    // The font is rasterised at this scale when the engine loads it, so it
    // is set before start().
    const FrameSizes sizes = currentFrameSizes(window_);
    const float scale = framebufferScale(window_, sizes);
    io.DisplayFramebufferScale = ImVec2(scale, scale);
    io.DisplaySize = ImVec2(float(std::max(0, sizes.windowWidth)), float(std::max(0, sizes.windowHeight)));

    // Passing true installs the backend's callbacks, which chain the ones set before them.
    platformBackend_ = ImGui_ImplGlfw_InitForOpenGL(window_, true);
    if (platformBackend_) {
        // From the first frame on, Space shows the original photo and never
        // presses the widget under the navigation highlight.
        ImGuiKeys::KeepSpaceForTheEditor();
        keyTaps_.emplace([window](int key, int scancode, int action, int mods) {
            ImGui_ImplGlfw_KeyCallback(window, key, scancode, action, mods);
        });
        installKeyTaps(window_, *keyTaps_);
        // A paste must not wait without end for a clipboard owner that does
        // not answer (see ClipboardReader).
        clipboard_.emplace(window_);
        io.GetClipboardTextFn = ClipboardReader::textFor;
        io.SetClipboardTextFn = ClipboardReader::setTextFor;
        // clipboard_ is emplaced once and never reset, so this pointer stays valid for as long as
        // the context lives.
        io.ClipboardUserData = &*clipboard_;
    }
    // The GLSL version 330 matches the 3.3 core context that the window asks for.
    rendererBackend_ = platformBackend_ && ImGui_ImplOpenGL3_Init("#version 330 core");
    if (rendererBackend_)
        textureStore_.emplace(window_);
    ready_ = rendererBackend_;
}

FrameRenderer::~FrameRenderer()
{
    end();
}

void FrameRenderer::start()
{
    PhotoEngine& engine = **engineRef_;
    {
        // metalDevice is set under the same lock that end() holds when it clears it.
        std::lock_guard<std::mutex> lock(engine.predictionLock);
        engine.metalDevice = window_;
    }
    engine.Prepare();
}

FrameRenderer::FrameOutcome FrameRenderer::drawFrame(float frameTime)
{
    PhotoEngine& engine = **engineRef_;
    // This runs before the size check, so textures are released even on skipped frames.
    releaseRetiredTextures(engine);
    gl_texture_store::beginFrame();
    takeColourProfile(engine);

    FrameSizes sizes = currentFrameSizes(window_);
    if (hooks_.adjustSizes)
        hooks_.adjustSizes(sizes);
    // A skipped frame opens no ImGui frame, does not call LoadWindow and leaves frameIndex_
    // unchanged.
    if (sizes.iconified || sizes.windowWidth <= 0 || sizes.windowHeight <= 0 || sizes.framebufferWidth <= 0 ||
        sizes.framebufferHeight <= 0)
        return FrameOutcome::Skipped;

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(float(sizes.windowWidth), float(sizes.windowHeight));
    const float scale = framebufferScale(window_, sizes);
    io.DisplayFramebufferScale = ImVec2(scale, scale);
    io.DeltaTime = frameTime;
    ImGui::NewFrame();

    const float strip = menuStripHeight();
    // Example: a window 860 high with a strip of 22.4 gives ceil 23 and an editor height of 837.
    const int editorHeight = std::max(0, sizes.windowHeight - int(std::ceil(strip)));
    // False means the editor is ending; this frame is still presented, and end() follows.
    const bool keep = engine.LoadWindow(sizes.windowWidth, editorHeight);
    drawMenuStrip(engine, float(sizes.windowWidth), float(sizes.windowHeight));
    std::string title = engine.GetTitle();
    // The title is set only when it changes, not on every frame.
    if (title != title_) {
        // The path is the photo's bytes; a title is UTF-8.
        glfwSetWindowTitle(window_, displayableText(title).c_str());
        title_ = std::move(title);
    }
    ImGui::Render();
    if (keyTaps_)
        keyTaps_->frameRead();

    glViewport(0, 0, sizes.framebufferWidth, sizes.framebufferHeight);
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImDrawData* drawData = ImGui::GetDrawData();
    gl_texture_store::prepareDraw(drawData);
    ImGui_ImplOpenGL3_RenderDrawData(drawData);
    glfwSwapBuffers(window_);

    if (hooks_.afterPresent) {
        FrameReport report;
        report.frameIndex = frameIndex_;
        report.lastFrame = !keep;
        report.sizes = sizes;
        report.menuStripHeight = strip;
        hooks_.afterPresent(window_, report);
    }
    // Counts only the frames that were drawn.
    ++frameIndex_;
    // The engine is still used after end(): PostWindowRender runs once the renderer has shut down.
    if (!keep)
        end();
    engine.PostWindowRender();
    return keep ? FrameOutcome::Drawn : FrameOutcome::Ended;
}

void FrameRenderer::end()
{
    // This guard lets the destructor call it again after drawFrame or the close path already did.
    if (ended_)
        return;
    ended_ = true;
    // The engine may already be gone; it is checked before it is touched.
    if (PhotoEngine* engine = *engineRef_) {
        std::lock_guard<std::mutex> lock(engine->predictionLock);
        engine->metalDevice = nullptr;
    }
    // The window's GL context and this ImGui context are made current before the backends shut
    // down, since they free their objects in them.
    glfwMakeContextCurrent(window_);
    ImGui::SetCurrentContext(context_);
    if (rendererBackend_)
        ImGui_ImplOpenGL3_Shutdown();
    if (keyTaps_)
        removeKeyTaps(window_);
    if (platformBackend_)
        ImGui_ImplGlfw_Shutdown();
    textureStore_.reset();
    ImGui::DestroyContext(context_);
    // The caller's context comes back even when it was null.
    ImGui::SetCurrentContext(previousContext_);
}
