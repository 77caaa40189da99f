// One editor frame under Xvfb's software OpenGL (Mesa llvmpipe): a
// 1280 x 860 window showing a 3000 x 2250 display texture fitted into the
// editor's area, with the menu strip; frames one after the other (no
// pacing). Prints the median and the 90th percentile of the time from one
// presented frame to the next, which holds the events, the engine's frame,
// the draw and the present.
#include "tests/support/private_display.h"
#include "tests/support/recording_engine.h"
#include "tests/support/window_test_run.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

int main()
{
    std::string why;
    if (!testing_support::usePrivateDisplay(&why)) {
        std::fprintf(stderr, "no private display: %s\n", why.c_str());
        return 1;
    }
    testing_support::RecordingEngine engine;
    if (!engine.loadSolidPhoto(3000, 2250, 0.8f, 0.6f, 0.5f)) {
        std::fprintf(stderr, "no memory for the photo\n");
        return 1;
    }
    constexpr int kFrames = 120;
    engine.endAtFrame = kFrames;
    engine.drawFrame = [](testing_support::RecordingEngine& e, int, int width, int height) {
        void* texture = nullptr;
        {
            std::lock_guard<std::mutex> lock(e.predictionLock);
            texture = e.displayTexture;
        }
        const float scale = std::min(float(width) / 3000.0f, float(height) / 2250.0f);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(float(width), float(height)));
        ImGui::Begin("##photo", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::Image(texture, ImVec2(3000.0f * scale, 2250.0f * scale));
        ImGui::Text("Blend 100 %%");
        ImGui::End();
    };
    std::vector<double> frameTimes;
    auto previous = std::chrono::steady_clock::now();
    testing_support::WindowTestOptions options;
    options.width = 1280;
    options.height = 860;
    options.afterFrame = [&](GLFWwindow*, const FrameReport& report) {
        const auto now = std::chrono::steady_clock::now();
        if (report.frameIndex >= 5) // after the uploads and first-use costs
            frameTimes.push_back(std::chrono::duration<double, std::milli>(now - previous).count());
        previous = now;
    };
    testing_support::runTestWindow(engine, options);
    if (frameTimes.empty()) {
        std::fprintf(stderr, "no frame was drawn\n");
        return 1;
    }
    std::sort(frameTimes.begin(), frameTimes.end());
    std::printf("editor frame, 1280 x 860 window, 3000 x 2250 texture, %zu frames:\n", frameTimes.size());
    std::printf("  median %6.2f ms, 90th percentile %6.2f ms, fastest %6.2f ms\n", frameTimes[frameTimes.size() / 2],
                frameTimes[frameTimes.size() * 9 / 10], frameTimes.front());
    return 0;
}
