#include "shell/editor_window.h"

#include "engine/PhotoEngine.h"
#include "platform/glfw_handles.h"
#include "platform/window_cursors.h"
#include "platform/window_shell.h"
#include "shell/file_drop.h"
#include "shell/frame_pacer.h"
#include "shell/glfw_session.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr int defaultWidth = 1280;
constexpr int defaultHeight = 860;

std::atomic<bool> windowRunning{false};

// Events GLFW delivers during polling, kept for the loop: the loop, not a
// callback inside GLFW, acts on them.
struct WindowEvents {
    WindowCursors* cursors = nullptr;
    std::vector<std::vector<std::string>> drops;
};

WindowEvents* eventsOf(GLFWwindow* window)
{
    return static_cast<WindowEvents*>(glfwGetWindowUserPointer(window));
}

void onCursorEnter(GLFWwindow* window, int entered)
{
    if (WindowEvents* events = eventsOf(window); events && events->cursors)
        events->cursors->setPointerInside(entered == GLFW_TRUE);
}

void onFramebufferSize(GLFWwindow* window, int /*width*/, int /*height*/)
{
    if (WindowEvents* events = eventsOf(window); events && events->cursors)
        events->cursors->framebufferResized();
}

void onDrop(GLFWwindow* window, int count, const char** paths)
{
    WindowEvents* events = eventsOf(window);
    if (!events)
        return;
    std::vector<std::string> drop;
    for (int i = 0; i < count; ++i)
        drop.emplace_back(paths[i] ? paths[i] : "");
    events->drops.push_back(std::move(drop));
}

// The editor's error toast for a drop that failed on the way in (a thread
// that could not start): the window goes on.
void dispatchDrops(WindowEvents& events, PhotoEngine& engine)
{
    std::vector<std::vector<std::string>> drops;
    drops.swap(events.drops);
    EngineDropTarget target(engine);
    for (const auto& drop : drops) {
        try {
            dispatchFileDrop(target, drop);
        } catch (const std::exception& error) {
            engine.raiseErrorToast(error.what());
        }
    }
}

// A size that fits the primary monitor's work area, centred on it.
void placeWindow(GLFWwindow* window, int width, int height)
{
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    int x = 0, y = 0, areaWidth = 0, areaHeight = 0;
    if (!monitor)
        return;
    glfwGetMonitorWorkarea(monitor, &x, &y, &areaWidth, &areaHeight);
    if (areaWidth <= 0 || areaHeight <= 0)
        return;
    glfwSetWindowPos(window, x + std::max(0, (areaWidth - width) / 2), y + std::max(0, (areaHeight - height) / 2));
}

void chooseSize(const EditorWindowOptions& options, int& width, int& height)
{
    width = options.width > 0 ? options.width : defaultWidth;
    height = options.height > 0 ? options.height : defaultHeight;
    if (options.width > 0 && options.height > 0)
        return;
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    int x = 0, y = 0, areaWidth = 0, areaHeight = 0;
    if (monitor)
        glfwGetMonitorWorkarea(monitor, &x, &y, &areaWidth, &areaHeight);
    int floorWidth = editorMinimumWidth, floorHeight = editorMinimumHeight;
    if (areaWidth > 0 && areaHeight > 0) {
        width = std::min(width, areaWidth * 9 / 10);
        height = std::min(height, areaHeight * 9 / 10);
        // On a screen smaller than the editor's minimum the whole screen is
        // better than buttons out of reach beyond its edge.
        floorWidth = std::min(floorWidth, areaWidth);
        floorHeight = std::min(floorHeight, areaHeight);
    }
    width = std::max(width, floorWidth);
    height = std::max(height, floorHeight);
}

// The user cannot make the window smaller than the editor's minimum; a size
// asked for below it (a test's window) is its own floor.
void limitSize(GLFWwindow* window, int width, int height)
{
    glfwSetWindowSizeLimits(window, std::min(width, editorMinimumWidth), std::min(height, editorMinimumHeight),
                            GLFW_DONT_CARE, GLFW_DONT_CARE);
}

GlfwWindowHandle createWindow(const std::string& title, int width, int height)
{
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    // Shown once the engine is prepared, so the first frame a user sees is
    // the editor's.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_TRUE);
    GlfwWindowHandle window(glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr));
    // The hints are GLFW-wide: the embedding program's next window must not
    // inherit ours.
    glfwDefaultWindowHints();
    return window;
}

int refreshRateOf(GLFWwindow* window)
{
    GLFWmonitor* monitor = glfwGetWindowMonitor(window);
    if (!monitor)
        monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    return mode ? mode->refreshRate : 0;
}

class RunningFlag {
public:
    RunningFlag() : owner_(!windowRunning.exchange(true)) {}
    ~RunningFlag()
    {
        if (owner_)
            windowRunning = false;
    }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;
    bool owner() const { return owner_; }

private:
    bool owner_;
};

} // namespace

void runEditorWindow(PhotoEngine** engineRef, const EditorWindowOptions& options)
{
    if (!engineRef || !*engineRef)
        return;
    RunningFlag running;
    if (!running.owner()) {
        std::fprintf(stderr, "Corvalle window: an editor window is already open\n");
        return;
    }
    GlfwSession glfw;
    if (!glfw.ready()) {
        std::fprintf(stderr, "Corvalle window: no display, the editor window cannot open\n");
        return;
    }
    int width = 0;
    int height = 0;
    chooseSize(options, width, height);
    GlfwWindowHandle window = createWindow((*engineRef)->GetTitle(), width, height);
    if (!window) {
        std::fprintf(stderr, "Metal is not supported\n");
        return;
    }
    limitSize(window.get(), width, height);
    placeWindow(window.get(), width, height);
    glfwMakeContextCurrent(window.get());
    glfwSwapInterval(1);

    // Our callbacks go in before the Dear ImGui backend's, which chains them,
    // so both see the events.
    WindowEvents events;
    WindowCursors cursors(window.get());
    events.cursors = &cursors;
    glfwSetWindowUserPointer(window.get(), &events);
    glfwSetCursorEnterCallback(window.get(), onCursorEnter);
    glfwSetFramebufferSizeCallback(window.get(), onFramebufferSize);
    glfwSetDropCallback(window.get(), onDrop);

    FrameRenderer renderer(window.get(), engineRef, options.hooks);
    if (!renderer.ready()) {
        std::fprintf(stderr, "Metal is not supported\n");
        return;
    }
    renderer.start();
    ActiveCursorTarget cursorTarget(cursors);
    glfwShowWindow(window.get());
    cursors.setPointerInside(glfwGetWindowAttrib(window.get(), GLFW_HOVERED) == GLFW_TRUE);

    SteadyFrameClock steadyClock;
    FramePacer pacer(options.clock ? *options.clock : steadyClock, refreshPeriod(refreshRateOf(window.get())));
    for (;;) {
        glfwPollEvents();
        if (glfwWindowShouldClose(window.get())) {
            (*engineRef)->Close();
            renderer.end();
            break;
        }
        dispatchDrops(events, **engineRef);
        if (renderer.drawFrame(float(pacer.period())) == FrameRenderer::FrameOutcome::Ended)
            break;
        pacer.waitForNextFrame();
    }
    glfwHideWindow(window.get());
}

void StartMetalWindow(PhotoEngine** engineRef, bool /*modal*/)
{
    runEditorWindow(engineRef, EditorWindowOptions());
}
