// The menu strip along the bottom of a running editor window, used as a
// person uses it (xdotool clicks), and a screenshot of the window.
#include "tests/support/private_display.h"
#include "tests/support/recording_engine.h"
#include "tests/support/test_support.h"
#include "tests/support/window_test_run.h"
#include "tests/support/x11_windows.h"
#include "tests/support/xdotool.h"
#include "utils/settings_store.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

namespace x11 = testing_support::x11;
namespace xdotool = testing_support::xdotool;
using testing_support::RecordingEngine;
using testing_support::WindowTestOptions;

std::string storedSetting(const RecordingEngine& engine, const std::string& name)
{
    std::string value;
    getFromPlist(engine.settingsSection + "_" + name, value);
    return value;
}

// Centre of item `index` of the open menu popup, in window coordinates,
// once the popup is shown where it stays (a popup is measured, hidden, in
// its first frame and placed in the next).
bool menuItemCentre(int index, int& x, int& y)
{
    ImGuiWindow* menu = ImGui::FindWindowByName("##Menu_00");
    if (!menu || !menu->Active || menu->Hidden || menu->Appearing ||
        menu->Pos.y + menu->Size.y > ImGui::GetIO().DisplaySize.y)
        return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float fontSize = ImGui::GetFontSize();
    x = int(menu->Pos.x + menu->Size.x / 2.0f);
    y = int(menu->Pos.y + style.WindowPadding.y + float(index) * (fontSize + style.ItemSpacing.y) + fontSize / 2.0f);
    return true;
}

TEST(MenuStrip, ItsItemsRecordTheDeviceChoicesForTheNextEngine)
{
    CORVALLE_REQUIRE_PRIVATE_DISPLAY();
    RecordingEngine engine;
    // Each choice: the item's index in the "GPU" menu, and the setting it
    // must leave.
    struct Choice {
        int item;
        const char* setting;
        const char* value;
    };
    const std::vector<Choice> choices = {{2, "ailayersFlags", "2"}, {3, "DISABLE_GPU", "1"}, {0, "ailayersFlags", "0"}};
    size_t choice = 0;
    enum class Phase { OpenMenu, PickItem, WaitForSetting } phase = Phase::OpenMenu;
    // A phase gets a minute of the wall clock, however fast the frames come.
    auto phaseEnd = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    const auto nextPhase = [&](Phase next) {
        phase = next;
        phaseEnd = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    };
    WindowTestOptions options;
    options.afterFrame = [&](GLFWwindow* window, const FrameReport& report) {
        const x11::WindowId id = glfwGetX11Window(window);
        if (choice == choices.size() || std::chrono::steady_clock::now() > phaseEnd) {
            testing_support::requestClose(window);
            return;
        }
        int x = 0;
        int y = 0;
        switch (phase) {
        case Phase::OpenMenu:
            // "GPU" is the strip's first item.
            ASSERT_TRUE(xdotool::click(id, 18, report.sizes.windowHeight - int(report.menuStripHeight / 2.0f)));
            nextPhase(Phase::PickItem);
            break;
        case Phase::PickItem:
            if (menuItemCentre(choices[choice].item, x, y)) {
                ASSERT_TRUE(xdotool::click(id, x, y));
                nextPhase(Phase::WaitForSetting);
            }
            break;
        case Phase::WaitForSetting:
            if (storedSetting(engine, choices[choice].setting) == choices[choice].value) {
                ++choice;
                nextPhase(Phase::OpenMenu);
            }
            break;
        }
    };
    testing_support::runTestWindow(engine, options);
    EXPECT_EQ(choice, choices.size()) << "stuck at choice " << choice << " in phase " << int(phase);
    EXPECT_EQ(storedSetting(engine, "ailayersFlags"), "0");
    EXPECT_EQ(storedSetting(engine, "DISABLE_GPU"), "1");
    EXPECT_EQ(engine.status.load(), EngineStatus::Closed);
}

// A photo of colour ramps, or the photo named by CORVALLE_SCREENSHOT_PHOTO.
bool loadScreenshotPhoto(RecordingEngine& engine)
{
    if (const char* photo = std::getenv("CORVALLE_SCREENSHOT_PHOTO")) {
        engine.standaloneMode = true;
        return engine.LoadMainTextureFromFile(photo);
    }
    const int width = 640;
    const int height = 400;
    float* data = new (std::nothrow) float[(size_t(width) * height + 1) * 3];
    if (!data)
        return false;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float* pixel = data + (size_t(y) * width + x) * 3;
            pixel[0] = float(x) / float(width - 1);
            pixel[1] = float(y) / float(height - 1);
            pixel[2] = 0.5f + 0.5f * std::sin(float(x + y) / 40.0f);
        }
    }
    return engine.LoadTexture(data, width, height, 3);
}

TEST(MenuStrip, AScreenshotShowsThePhotoAboveTheStrip)
{
    CORVALLE_REQUIRE_PRIVATE_DISPLAY();
    RecordingEngine engine;
    ASSERT_TRUE(loadScreenshotPhoto(engine));
    engine.endAtFrame = 3;
    engine.drawFrame = [](RecordingEngine& e, int, int width, int height) {
        void* texture = nullptr;
        {
            std::lock_guard<std::mutex> lock(e.predictionLock);
            texture = e.displayTexture;
        }
        // The photo fitted into the editor's area.
        const float scale = std::min(float(width) / float(e.displayWidth), float(height) / float(e.displayHeight));
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(float(width), float(height)));
        ImGui::Begin("##photo", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::SetCursorPos(ImVec2((float(width) - float(e.displayWidth) * scale) / 2.0f,
                                   (float(height) - float(e.displayHeight) * scale) / 2.0f));
        ImGui::Image(texture, ImVec2(float(e.displayWidth) * scale, float(e.displayHeight) * scale));
        ImGui::End();
    };
    testing_support::TempDir folder;
    const char* keepIn = std::getenv("CORVALLE_SCREENSHOT_DIR");
    const std::string path = (keepIn ? std::string(keepIn) : folder.path()) + "/editor-window.png";
    std::optional<x11::RgbaImage> shot;
    float strip = 0.0f;
    WindowTestOptions options;
    options.width = 1000;
    options.height = 700;
    options.afterFrame = [&](GLFWwindow* window, const FrameReport& report) {
        if (!report.lastFrame)
            return;
        strip = report.menuStripHeight;
        shot = testing_support::captureShown(window);
    };
    testing_support::runTestWindow(engine, options);
    ASSERT_TRUE(shot);
    ASSERT_TRUE(x11::savePng(*shot, path)) << path;
    std::printf("screenshot: %s\n", path.c_str());

    EXPECT_EQ(shot->width, 1000);
    EXPECT_EQ(shot->height, 700);
    EXPECT_GT(x11::distinctColours(*shot), 1000u) << "the photo is not shown";
    // The strip: its own background, with the light text of its items.
    const int stripTop = shot->height - int(std::ceil(strip));
    size_t lightText = 0;
    for (int y = stripTop; y < shot->height; ++y)
        for (int x = 0; x < 200; ++x)
            lightText += shot->pixel(x, y)[0] > 200 && shot->pixel(x, y)[1] > 200 ? 1 : 0;
    EXPECT_GT(lightText, 20u) << "no menu text in the strip";
    // The photo's top-left corner is red-free, its top-right red: the top
    // row of the photo is shown at the top.
    if (!std::getenv("CORVALLE_SCREENSHOT_PHOTO")) {
        const int centreY = (shot->height - int(std::ceil(strip))) / 2;
        const uint8_t* left = shot->pixel(shot->width / 2 - 300, centreY);
        const uint8_t* right = shot->pixel(shot->width / 2 + 300, centreY);
        EXPECT_LT(int(left[0]), int(right[0]));
        const uint8_t* top = shot->pixel(shot->width / 2, 40);
        const uint8_t* bottom = shot->pixel(shot->width / 2, stripTop - 40);
        EXPECT_LT(int(top[1]), int(bottom[1])) << "the photo is upside down";
    }
}

} // namespace
