// Textures in a running editor window, as a person sees them: the photo's
// textures after Prepare, a texture made by another thread in the next
// frame, one made or released inside a frame still drawn in that frame, and
// a second window that starts afresh.
#include "platform/gl_texture_store.h"
#include "platform/texture_store.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/private_display.h"
#include "tests/support/recording_engine.h"
#include "tests/support/window_test_run.h"
#include "tests/support/x11_windows.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <mutex>
#include <thread>

namespace {

namespace x11 = testing_support::x11;
using testing_support::RecordingEngine;
using testing_support::WindowTestOptions;

// Each test skips in SetUp when there is no private display, before it uses the engine.
class WindowTextures : public ::testing::Test {
protected:
    void SetUp() override { CORVALLE_REQUIRE_PRIVATE_DISPLAY(); }
    RecordingEngine engine;
};

// Builds width × height RGBA floats of one opaque colour. For example, 64 × 48 gives 3072 pixels
// and 12288 floats.
std::vector<float> solid(int width, int height, float red, float green, float blue)
{
    std::vector<float> rgba;
    for (int i = 0; i < width * height; ++i)
        rgba.insert(rgba.end(), {red, green, blue, 1.0f});
    return rgba;
}

// The colour shown at (x, y) of the window, as 0xRRGGBB.
uint32_t shownColour(GLFWwindow* window, int x, int y)
{
    std::optional<x11::RgbaImage> image = testing_support::captureShown(window);
    // 0xdeadbeef has a non-zero top byte, so it can never equal a 0xRRGGBB colour. A failed
    // capture therefore fails each colour check.
    if (!image || x >= image->width || y >= image->height)
        return 0xdeadbeef;
    const uint8_t* pixel = image->pixel(x, y);
    return uint32_t(pixel[0]) << 16 | uint32_t(pixel[1]) << 8 | pixel[2];
}

// Reads displayTexture under predictionLock, the same lock the engine's prediction side holds
// around it.
void* displayTextureOf(RecordingEngine& engine)
{
    std::lock_guard<std::mutex> lock(engine.predictionLock);
    return engine.displayTexture;
}

// With endAtFrame 3, four frames run (0 to 3), and afterFrame samples each one. The red photo
// shows in frames 0 and 1. The texture swapped in after frame 1 shows from frame 2 on. By frame 3
// the texture it replaced has no GL name left.
TEST_F(WindowTextures, ATextureMadeOnAnotherThreadIsDrawnInTheNextFrame)
{
    ASSERT_TRUE(engine.loadSolidPhoto(64, 48, 1.0f, 0.0f, 0.0f));
    engine.endAtFrame = 3;
    engine.drawFrame = [](RecordingEngine& e, int, int width, int height) {
        RecordingEngine::drawImageFilling(displayTextureOf(e), width, height);
    };
    std::vector<uint32_t> colours;
    void* replaced = nullptr;
    WindowTestOptions options;
    options.afterFrame = [&](GLFWwindow* window, const FrameReport& report) {
        colours.push_back(shownColour(window, 100, 100));
        if (report.frameIndex == 1) {
            // Keeps the old texture so that frame 3 can check it was released.
            replaced = displayTextureOf(engine);
            // As the prediction thread hands over a new preview.
            std::thread prediction([&] {
                std::vector<float> blue = solid(64, 48, 0.0f, 0.0f, 1.0f);
                engine.LoadTextureFromBytesLocal(blue.data(), &engine.displayTexture, 64, 48);
            });
            // The thread is joined at once, so the new texture exists before frame 2 begins,
            // though it was made off the drawing thread.
            prediction.join();
        }
        if (report.frameIndex == 3) {
            EXPECT_EQ(gl_texture_store::glName(replaced), 0u) << "the retired preview was not released";
        }
    };
    testing_support::runTestWindow(engine, options);
    ASSERT_EQ(colours.size(), 4u);
    EXPECT_EQ(colours[0], 0xff0000u) << "the photo's texture from Prepare";
    EXPECT_EQ(colours[1], 0xff0000u);
    EXPECT_EQ(colours[2], 0x0000ffu) << "the thread's texture in the next frame";
    EXPECT_EQ(colours[3], 0x0000ffu);
    EXPECT_NE(replaced, nullptr);
}

// Three frames run. Frame 0 makes yellow and draws it in both halves. Frame 1 makes green for the
// left half, draws yellow on the right, then releases yellow. Frame 2 still hands the released
// yellow to ImGui, and the right half must then show something other than yellow.
TEST_F(WindowTextures, TexturesMadeOrReleasedInsideAFrameAreDrawnInThatFrame)
{
    engine.endAtFrame = 2;
    void* yellow = nullptr;
    void* green = nullptr;
    unsigned yellowName = 0;
    engine.drawFrame = [&](RecordingEngine& e, int frame, int width, int height) {
        std::lock_guard<std::mutex> lock(e.predictionLock);
        if (frame == 0) {
            const std::vector<float> rgba = solid(4, 4, 1.0f, 1.0f, 0.0f);
            Metal_CreateTextureFromBytes(e.metalDevice, &yellow, rgba.data(), 4, 4);
        }
        if (frame == 1) {
            // A re-blend inside the frame: made and drawn at once.
            const std::vector<float> rgba = solid(4, 4, 0.0f, 1.0f, 0.0f);
            Metal_CreateTextureFromBytes(e.metalDevice, &green, rgba.data(), 4, 4);
        }
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(float(width), float(height)));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
        ImGui::Begin("##halves", nullptr, ImGuiWindowFlags_NoDecoration);
        // The left half shows green once frame 1 has made it, and yellow before that.
        ImGui::Image(green ? green : yellow, ImVec2(float(width / 2), float(height)));
        ImGui::SameLine();
        ImGui::Image(yellow, ImVec2(float(width / 2), float(height)));
        ImGui::End();
        ImGui::PopStyleVar(2);
        // Released after being drawn: this frame still shows it.
        if (frame == 1)
            Metal_ReleaseTexture(yellow);
    };
    std::vector<std::pair<uint32_t, uint32_t>> halves;
    WindowTestOptions options;
    options.afterFrame = [&](GLFWwindow* window, const FrameReport& report) {
        // One sample point lies in the left image and one in the right.
        halves.emplace_back(shownColour(window, 100, 100), shownColour(window, 700, 100));
        if (report.frameIndex == 0)
            yellowName = gl_texture_store::glName(yellow);
        if (report.frameIndex == 1) {
            EXPECT_TRUE(testing_support::isGlTexture(yellowName)) << "deleted while its frame could draw it";
        }
        if (report.frameIndex == 2) {
            EXPECT_FALSE(testing_support::isGlTexture(yellowName)) << "not deleted at the next frame start";
        }
    };
    testing_support::runTestWindow(engine, options);
    ASSERT_EQ(halves.size(), 3u);
    EXPECT_EQ(halves[0], std::make_pair(0xffff00u, 0xffff00u));
    EXPECT_EQ(halves[1], std::make_pair(0x00ff00u, 0xffff00u));
    EXPECT_EQ(halves[2].first, 0x00ff00u);
    EXPECT_NE(halves[2].second, 0xffff00u) << "a released texture is still drawn";
}

// The first window draws the cyan photo once and closes. After it, its texture has no GL name, the
// store holds no textures, and no ImGui context remains. The second window must then build a new
// context and new textures and show the photo again.
TEST_F(WindowTextures, ASecondWindowStartsWithAFreshContextAndNoneOfTheFirstsTextures)
{
    ASSERT_TRUE(engine.loadSolidPhoto(32, 32, 0.0f, 1.0f, 1.0f));
    engine.endAtFrame = 1;
    engine.drawFrame = [&](RecordingEngine& e, int, int width, int height) {
        RecordingEngine::drawImageFilling(displayTextureOf(e), width, height);
    };
    testing_support::runTestWindow(engine, WindowTestOptions());
    void* firstTexture = displayTextureOf(engine);
    ASSERT_NE(firstTexture, nullptr);
    EXPECT_EQ(gl_texture_store::glName(firstTexture), 0u);
    EXPECT_EQ(gl_texture_store::counts().held, 0u);
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);

    // The second window: the engine's own step of Show forgets the old ids.
    engine.displayTexture = engine.originalTexture = nullptr;
    // Clears every texture id the engine held, so nothing from the first window's context can be
    // drawn in the second.
    engine.retiredTextures[0] = engine.retiredTextures[1] = nullptr;
    engine.status = EngineStatus::Running;
    // mainWindowCalls already counts the first window's frames, so the end is set one call past
    // them.
    engine.endAtFrame = engine.mainWindowCalls + 1;
    int secondFrameCount = -1;
    uint32_t secondColour = 0;
    engine.drawFrame = [&](RecordingEngine& e, int, int width, int height) {
        if (secondFrameCount < 0)
            secondFrameCount = ImGui::GetFrameCount();
        RecordingEngine::drawImageFilling(displayTextureOf(e), width, height);
    };
    WindowTestOptions options;
    options.afterFrame = [&](GLFWwindow* window, const FrameReport& report) {
        if (report.lastFrame)
            secondColour = shownColour(window, 50, 50);
    };
    testing_support::runTestWindow(engine, options);
    EXPECT_EQ(secondFrameCount, 1) << "the second window's context is not fresh";
    // Prepare ran once for each window.
    EXPECT_EQ(engine.prepareResourcesCalls, 2);
    EXPECT_NE(displayTextureOf(engine), firstTexture) << "an id was reused";
    EXPECT_EQ(secondColour, 0x00ffffu) << "the photo was not shown again";
}

} // namespace
