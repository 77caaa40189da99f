// The editor window with an engine that records what the window asks of
// it, on the private display: preparation, the frames and their sizes, the
// last frame, the close button, skipped frames, pacing, the frame-start
// hand-offs, refusal of a second window, and a clean return without a
// display.
#include "engine/ImGuiToast.h"
#include "platform/gl_texture_store.h"
#include "platform/texture_store.h"
#include "platform/window_shell.h"
#include "shell/editor_window.h"
#include "tests/support/private_display.h"
#include "tests/support/recording_engine.h"
#include "tests/support/test_support.h"
#include "tests/support/window_test_run.h"
#include "tests/support/x11_windows.h"
#include "utils/settings_store.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <mutex>

namespace {

namespace x11 = testing_support::x11;
using testing_support::RecordingEngine;
using testing_support::WindowTestOptions;

// Each test gets a fresh RecordingEngine and is skipped where there is no private display to run
// on.
class EditorWindow : public ::testing::Test {
protected:
    void SetUp() override { CORVALLE_REQUIRE_PRIVATE_DISPLAY(); }
    RecordingEngine engine;
};

// Fills the editor's area with one colour, so a capture tells frames apart.
void fillEditorArea(int width, int height, ImU32 colour)
{
    // The background draw list lies under every ImGui window, so the whole area takes the colour.
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(float(width), float(height)), colour);
}

// A failed capture is recorded as a failure and gives an empty image, so the caller's width check
// stops the test before a pixel is read.
x11::RgbaImage captureShownFrame(GLFWwindow* window)
{
    std::optional<x11::RgbaImage> image = testing_support::captureShown(window);
    EXPECT_TRUE(image);
    return image ? *image : x11::RgbaImage();
}

TEST_F(EditorWindow, PreparesOnceBeforeTheFirstFrameWithTheDeviceAndTheFramebufferScale)
{
    // runTestWindow returns the frame count, endAtFrame plus one: frames 0, 1 and 2 here.
    engine.endAtFrame = 2;
    bool flagsChecked = false;
    // Only the first frame checks the ImGui settings and the device, as they must already be in
    // place by then.
    engine.drawFrame = [&](RecordingEngine& e, int frame, int, int) {
        if (frame != 0)
            return;
        const ImGuiIO& io = ImGui::GetIO();
        EXPECT_TRUE(io.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard);
        EXPECT_TRUE(io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange);
        EXPECT_EQ(io.IniFilename, nullptr);
        EXPECT_NE(e.metalDevice, nullptr);
        flagsChecked = true;
    };
    float strip = 0.0f;
    std::string titleSeen;
    WindowTestOptions options;
    options.width = 700;
    options.height = 500;
    // The strip height is taken from every frame; the last one is what the size check below uses.
    options.afterFrame = [&](GLFWwindow* window, const FrameReport& report) {
        strip = report.menuStripHeight;
        if (report.frameIndex == 0) {
            // The window shows the engine's title.
            std::optional<x11::WindowId> found = x11::waitForWindow(engine.GetTitle(), 60.0);
            EXPECT_TRUE(found && *found == glfwGetX11Window(window));
        }
    };
    EXPECT_EQ(testing_support::runTestWindow(engine, options), 3);

    EXPECT_EQ(engine.prepareResourcesCalls, 1);
    EXPECT_EQ(engine.framesBeforePrepare, 0);
    EXPECT_TRUE(engine.deviceAtPrepare);
    EXPECT_TRUE(std::isfinite(engine.framebufferScaleAtPrepare) && engine.framebufferScaleAtPrepare > 0.0f);
    EXPECT_TRUE(flagsChecked);
    // The editor gets the window in screen units less the menu strip.
    ASSERT_GT(strip, 10.0f);
    ASSERT_FALSE(engine.editorSizes.empty());
    // The window's height less the strip rounded up: a strip of 19.5 would give 500 - 20 = 480.
    EXPECT_EQ(engine.editorSizes.front(), std::make_pair(700, 500 - int(std::ceil(strip))));
    // The window's end: no context left, the device gone, the store empty.
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    EXPECT_EQ(engine.metalDevice, nullptr);
    EXPECT_EQ(gl_texture_store::counts().held, 0u);
}

// A photo opened in the window (from the start screen, or the list) gives
// the window its name.
TEST_F(EditorWindow, TheTitleFollowsThePhotoOpenNow)
{
    engine.endAtFrame = 5;
    engine.drawFrame = [](RecordingEngine& e, int frame, int, int) {
        // The path changes on frames 1 and 3 and is checked on frames 2 and 4, after the window
        // has had a frame to pick it up.
        if (frame == 1)
            e.currentPath = "/photos/the second photo.png";
        if (frame == 3)
            e.currentPath = "/photos/bad\xff name.png"; // not UTF-8, as file names may be
    };
    int checked = 0;
    WindowTestOptions options;
    options.afterFrame = [&](GLFWwindow* window, const FrameReport& report) {
        if (report.frameIndex != 2 && report.frameIndex != 4)
            return;
        std::string expected = engine.GetTitle();
        if (report.frameIndex == 4) {
            const size_t bad = expected.find('\xff');
            ASSERT_NE(bad, std::string::npos);
            // The byte 0xFF, which is not UTF-8, must reach the title as the three bytes of
            // U+FFFD.
            expected.replace(bad, 1, "\xEF\xBF\xBD"); // U+FFFD
        } else {
            ASSERT_NE(expected.find("the second photo.png"), std::string::npos);
        }
        const x11::WindowId shown = glfwGetX11Window(window);
        // The title may reach the X server after the frame, so the test waits for it and reports
        // what it found instead.
        EXPECT_TRUE(testing_support::waitUntil([&] { return x11::windowTitle(shown) == expected; }))
            << x11::windowTitle(shown) << " instead of " << expected;
        ++checked;
    };
    EXPECT_EQ(testing_support::runTestWindow(engine, options), 6);
    EXPECT_EQ(checked, 2);
}

TEST_F(EditorWindow, TheLastFrameIsPresentedAndPostWindowRenderFollowsEveryFrame)
{
    engine.endAtFrame = 4;
    engine.drawFrame = [](RecordingEngine& e, int frame, int width, int height) {
        // Only the frame at endAtFrame is magenta, so a magenta capture proves the last frame was
        // shown and not the one before it.
        fillEditorArea(width, height, frame == e.endAtFrame ? IM_COL32(255, 0, 255, 255) : IM_COL32(0, 255, 0, 255));
    };
    bool lastSeen = false;
    WindowTestOptions options;
    options.afterFrame = [&](GLFWwindow* window, const FrameReport& report) {
        if (!report.lastFrame)
            return;
        lastSeen = true;
        const x11::RgbaImage shown = captureShownFrame(window);
        ASSERT_GT(shown.width, 20);
        const uint8_t* pixel = shown.pixel(10, 10);
        EXPECT_EQ(int(pixel[0]), 255);
        EXPECT_EQ(int(pixel[1]), 0);
        EXPECT_EQ(int(pixel[2]), 255);
    };
    EXPECT_EQ(testing_support::runTestWindow(engine, options), 5);
    EXPECT_TRUE(lastSeen);
    // Five frames, and one call of each per frame, the last frame included.
    EXPECT_EQ(engine.mainWindowCalls, 5);
    EXPECT_EQ(engine.postWindowRenderCalls, 5);
    EXPECT_EQ(engine.status.load(), EngineStatus::Applied);
}

TEST_F(EditorWindow, TheCloseButtonCallsCloseOnceAndEndsTheWindowWithoutAnotherFrame)
{
    // standaloneMode and ownResolution 2: closing must store the resolution, read back below as
    // "2".
    engine.standaloneMode = true;
    engine.ownResolution = 2;
    int stopsBeforeClose = -1;
    WindowTestOptions options;
    options.afterFrame = [&](GLFWwindow* window, const FrameReport& report) {
        if (report.frameIndex == 2) {
            // A pending toast before the close, which must be cleared by the end of the window.
            engine.SetToast(5000, "pending", "");
            // The count before the close, so the count afterwards shows Close ran exactly once.
            stopsBeforeClose = engine.stopNetProcessingCalls;
            ASSERT_TRUE(x11::sendCloseRequest(glfwGetX11Window(window)));
        }
    };
    const long frames = testing_support::runTestWindow(engine, options);
    // The request reaches the window within a few frames; then no frame.
    EXPECT_LT(frames, 60);
    // As many engine frames as the run counted, so none was drawn after the close.
    EXPECT_EQ(engine.mainWindowCalls, frames);
    EXPECT_EQ(engine.postWindowRenderCalls, frames);
    EXPECT_EQ(engine.status.load(), EngineStatus::Closed);
    EXPECT_EQ(engine.stopNetProcessingCalls, stopsBeforeClose + 1) << "Close ran more than once, or not at all";
    EXPECT_TRUE(ImGui::NotificationsSnapshot().empty());
    std::string stored;
    EXPECT_TRUE(getFromPlist(engine.settingsSection + "_resolution", stored));
    EXPECT_EQ(stored, "2");
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
}

// The window manager is told the smallest size the user may give the window:
// the editor's minimum, or a smaller size asked for explicitly. A size chosen
// from the screen is never below the minimum.
TEST(EditorWindowSize, TheUserCannotMakeTheWindowSmallerThanTheEditorsMinimum)
{
    CORVALLE_REQUIRE_PRIVATE_DISPLAY();
    struct Case {
        // A size of 0 by 0 lets the window choose from the screen; the editor's height is checked
        // to within 40 pixels, to allow for the menu strip.
        int width, height;         // asked for; 0 chooses from the screen
        int minWidth, minHeight;   // the hints' minimum
        int shownWidth, shownHeight;
    };
    const Case cases[] = {
        {0, 0, editorMinimumWidth, editorMinimumHeight, 1280, 860},
        {1100, 700, editorMinimumWidth, editorMinimumHeight, 1100, 700},
        {700, 500, 700, 500, 700, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        RecordingEngine engine;
        engine.endAtFrame = 1;
        XSizeHints hints{};
        long supplied = 0;
        Status read = 0;
        WindowTestOptions options;
        options.width = c.width;
        options.height = c.height;
        options.afterFrame = [&](GLFWwindow* window, const FrameReport& report) {
            if (report.frameIndex == 0)
                read = XGetWMNormalHints(glfwGetX11Display(), glfwGetX11Window(window), &hints, &supplied);
        };
        testing_support::runTestWindow(engine, options);
        ASSERT_NE(read, 0);
        ASSERT_TRUE(hints.flags & PMinSize);
        EXPECT_EQ(hints.min_width, c.minWidth);
        EXPECT_EQ(hints.min_height, c.minHeight);
        ASSERT_FALSE(engine.editorSizes.empty());
        EXPECT_EQ(engine.editorSizes.front().first, c.shownWidth);
        EXPECT_GE(engine.editorSizes.front().second, c.shownHeight - 40) << "less the menu strip";
    }
}

// The work area a window manager with a panel announces on the root
// window, as long as it lives; GLFW reads it when it starts.
class AnnouncedWorkArea {
public:
    AnnouncedWorkArea(long width, long height)
        : display_(XOpenDisplay(nullptr))
    {
        if (!display_)
            return;
        const Window root = DefaultRootWindow(display_);
        const long self = long(root);
        const long supported[] = {long(atom("_NET_WORKAREA")), long(atom("_NET_CURRENT_DESKTOP"))};
        const long area[] = {0, 0, width, height};
        const long desktop = 0;
        set(root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, &self, 1);
        set(root, "_NET_SUPPORTED", XA_ATOM, supported, 2);
        set(root, "_NET_WORKAREA", XA_CARDINAL, area, 4);
        set(root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, &desktop, 1);
        // Flushes the properties to the server before the window that reads them opens.
        XSync(display_, False);
    }
    // Deletes all four properties, so the next case and later tests see no work area.
    ~AnnouncedWorkArea()
    {
        if (!display_)
            return;
        for (const char* name : {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_WORKAREA", "_NET_CURRENT_DESKTOP"})
            XDeleteProperty(display_, DefaultRootWindow(display_), atom(name));
        XCloseDisplay(display_);
    }
    // A copy would delete the properties and close the same connection a second time.
    AnnouncedWorkArea(const AnnouncedWorkArea&) = delete;
    AnnouncedWorkArea& operator=(const AnnouncedWorkArea&) = delete;
    bool announced() const { return display_ != nullptr; }

private:
    Atom atom(const char* name) const { return XInternAtom(display_, name, False); }
    // Format 32 takes the values as longs, as Xlib expects for that format.
    void set(Window root, const char* name, Atom type, const long* values, int count) const
    {
        XChangeProperty(display_, root, atom(name), type, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(values), count);
    }
    Display* display_;
};

// A screen smaller than the editor's minimum (a netbook, a small laptop
// with a panel) gets a window that fits it, which the user may not shrink
// further; a roomier work area still gets 9/10 of itself.
TEST(EditorWindowSize, OnAScreenSmallerThanTheMinimumTheWindowFitsTheWorkArea)
{
    CORVALLE_REQUIRE_PRIVATE_DISPLAY();
    struct Case {
        int areaWidth, areaHeight;
        int width, height;  // the window's size and its minimum
        int minWidth, minHeight;
    };
    // Where the work area falls below the minimum in one side, that side of the window and of its
    // minimum both take the area's value; 1366 by 768 gets 9/10 of itself, 1229.4 and 691.2
    // truncated to 1229 by 691.
    const Case cases[] = {
        {800, 600, 800, 600, 800, 600},
        {1024, 576, 960, 576, editorMinimumWidth, 576},
        {640, 480, 640, 480, 640, 480},
        {1366, 768, 1229, 691, editorMinimumWidth, editorMinimumHeight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.areaWidth) + " x " + std::to_string(c.areaHeight));
        AnnouncedWorkArea area(c.areaWidth, c.areaHeight);
        ASSERT_TRUE(area.announced());
        RecordingEngine engine;
        engine.endAtFrame = 1;
        XSizeHints hints{};
        long supplied = 0;
        Status read = 0;
        int width = 0, height = 0;
        WindowTestOptions options;
        options.width = options.height = 0;  // chosen from the screen
        options.afterFrame = [&](GLFWwindow* window, const FrameReport& report) {
            if (report.frameIndex != 0)
                return;
            read = XGetWMNormalHints(glfwGetX11Display(), glfwGetX11Window(window), &hints, &supplied);
            glfwGetWindowSize(window, &width, &height);
        };
        testing_support::runTestWindow(engine, options);
        ASSERT_NE(read, 0);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        ASSERT_TRUE(hints.flags & PMinSize);
        EXPECT_EQ(hints.min_width, c.minWidth);
        EXPECT_EQ(hints.min_height, c.minHeight);
    }
}

// Checks 1 to 5 change the sizes and skip the engine's frame; checks 0 and 6 to 9 draw frames 0 to
// 4, giving 10 checks for 5 frames.
TEST_F(EditorWindow, AMinimisedOrZeroSizeWindowSkipsTheEnginesFrame)
{
    engine.endAtFrame = 4;
    int sizeChecks = 0;
    std::vector<float> scales;
    engine.drawFrame = [&](RecordingEngine&, int, int, int) {
        // The scale is recorded on each drawn frame; one after a zero-size frame must still be
        // finite and above 0.
        scales.push_back(ImGui::GetIO().DisplayFramebufferScale.x);
    };
    WindowTestOptions options;
    // A window without a window manager cannot be minimised or sized to 0,
    // so the frames see such sizes instead.
    options.adjustSizes = [&](FrameSizes& sizes) {
        const int check = sizeChecks++;
        if (check == 1 || check == 2)
            sizes.framebufferWidth = sizes.framebufferHeight = 0;
        if (check == 3)
            sizes.iconified = true;
        if (check == 4)
            sizes.windowHeight = 0;
        if (check == 5)
            sizes.windowWidth = sizes.framebufferWidth = 0;
    };
    EXPECT_EQ(testing_support::runTestWindow(engine, options), 5);
    EXPECT_EQ(sizeChecks, 10);
    EXPECT_EQ(engine.mainWindowCalls, 5);
    EXPECT_EQ(engine.postWindowRenderCalls, 5);
    for (float scale : scales)
        EXPECT_TRUE(std::isfinite(scale) && scale > 0.0f) << scale;
}

TEST_F(EditorWindow, FramesArePacedToTheRefreshOfTheDisplay)
{
    engine.endAtFrame = 5;
    // The clock records the times the window asks to sleep until, starting from its time at the
    // start.
    testing_support::InstantClock clock;
    const double start = clock.time;
    WindowTestOptions options;
    options.clock = &clock;
    EXPECT_EQ(testing_support::runTestWindow(engine, options), 6);
    // Xvfb reports no refresh rate: 60 Hz. After each frame but the last the
    // window waits for the next slot.
    ASSERT_EQ(clock.sleeps.size(), 5u);
    for (size_t i = 0; i < clock.sleeps.size(); ++i)
        EXPECT_NEAR(clock.sleeps[i] - start, double(i + 1) / 60.0, 1e-6) << i;
}

TEST_F(EditorWindow, EachFrameStartsByReleasingRetiredTexturesAndTakingAChangedProfile)
{
    const unsigned char profile[] = {1, 2, 3, 4, 5};
    // Saving the profile marks it changed, so the first frame must find the mark already cleared.
    engine.imageHandler.SaveICC(const_cast<unsigned char*>(profile), sizeof(profile));
    ASSERT_TRUE(engine.IsICCChanged());
    void* retired = nullptr;
    bool profileTaken = false;
    bool retiredReleased = false;
    engine.endAtFrame = 2;
    engine.drawFrame = [&](RecordingEngine& e, int frame, int, int) {
        std::lock_guard<std::mutex> lock(e.predictionLock);
        if (frame == 0) {
            profileTaken = !e.imageHandler.iccChanged;
            const std::vector<float> pixel(4, 1.0f);
            // A one-pixel texture made on frame 0 and parked as retired; by the start of frame 1
            // its slot must be empty and the store must hold no GL name for it.
            Metal_CreateTextureFromBytes(e.metalDevice, &retired, pixel.data(), 1, 1);
            e.retiredTextures[1] = retired;
        }
        if (frame == 1)
            retiredReleased = e.retiredTextures[1] == nullptr && gl_texture_store::glName(retired) == 0;
    };
    testing_support::runTestWindow(engine, WindowTestOptions());
    EXPECT_TRUE(profileTaken);
    EXPECT_NE(retired, nullptr);
    EXPECT_TRUE(retiredReleased);
    // Taking the profile clears the mark only; the saved bytes stay.
    EXPECT_EQ(engine.imageHandler.iccSize, sizeof(profile)) << "the profile stays with the photo";
}

TEST_F(EditorWindow, ASecondWindowWhileOneRunsIsRefused)
{
    RecordingEngine other;
    engine.endAtFrame = 1;
    engine.drawFrame = [&](RecordingEngine&, int frame, int, int) {
        if (frame == 0) {
            PhotoEngine* held = &other;
            // A second start, from inside the running window's first frame.
            StartMetalWindow(&held, true);
        }
    };
    testing::internal::CaptureStderr();
    testing_support::runTestWindow(engine, WindowTestOptions());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(other.prepareResourcesCalls, 0);
    EXPECT_EQ(other.mainWindowCalls, 0);
    EXPECT_NE(log.find("already open"), std::string::npos) << log;
    // Frames 0 and 1: the running window went on as if nothing had been asked.
    EXPECT_EQ(engine.mainWindowCalls, 2);
}

TEST_F(EditorWindow, WithoutADisplayTheWindowReturnsAtOnceAndLeavesTheEngineAlone)
{
    // DISPLAY is unset only while this test runs.
    testing_support::ScopedEnv noDisplay("DISPLAY", std::nullopt);
    testing::internal::CaptureStderr();
    PhotoEngine* held = &engine;
    StartMetalWindow(&held, true);
    // The error output is captured only to keep it out of the test log.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(engine.prepareResourcesCalls, 0);
    EXPECT_EQ(engine.mainWindowCalls, 0);
    // Without a display, the status, the device and the call counts are all left as they were.
    EXPECT_EQ(engine.status.load(), EngineStatus::Running);
    EXPECT_EQ(engine.metalDevice, nullptr);
}

} // namespace
