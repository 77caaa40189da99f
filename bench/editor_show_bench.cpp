// The time from opening the editor window to the first retouched preview on
// screen, through a real PhotoCreator with the bundle's networks: the
// window as Show opens it (paced to the display, 60 Hz under Xvfb), the
// photo loaded before, as the hosts load it. Printed per photo size: the
// first frame on screen, and the first frame that shows the retouched
// preview (the prediction's texture is drawn by the frame that starts after
// the prediction ended), each from the moment the window was asked for.
//
//   xvfb-run -a -s "-screen 0 1280x800x24" bench_editor_show [--runs N]
//
// It links the engine, so it lives in the application bundle
// (CorvalleEditor.app/Contents/Linux), from whose Resources the engine loads
// the networks. Settings go to a temporary folder unless CORVALLE_SETTINGS_DIR
// is set.
#include "bench/bench_support.h"
#include "bench/bench_timing.h"
#include "bench/engine_photo.h"
#include "product/PhotoCreator.h"
#include "shell/editor_window.h"
#include "utils/settings_store.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Notes the first frame that starts with the prediction done; that frame
// draws its preview.
class TimedCreator : public PhotoCreator {
public:
    TimedCreator() : PhotoCreator(false) {}
    long frames = 0;
    long firstPreviewFrame = -1;
    void LoadMainWindow(int width, int height) override
    {
        if (firstPreviewFrame < 0 && processed.load())
            firstPreviewFrame = frames;
        ++frames;
        PhotoCreator::LoadMainWindow(width, height);
    }
};

struct Run {
    double firstFrame = -1.0;
    double firstPreview = -1.0;
};

Run openUntilPreview(int width, int height)
{
    Run run;
    TimedCreator engine;
    if (!bench_support::loadNetworksAndPhoto(engine, width, height, "bench_editor_show"))
        return run;

    EditorWindowOptions options;
    options.width = 1200;
    options.height = 800;
    long presented = 0;
    const auto start = Clock::now();
    options.hooks.afterPresent = [&](GLFWwindow* window, const FrameReport&) {
        const double elapsed = millisecondsSince(start);
        if (presented++ == 0)
            run.firstFrame = elapsed;
        if (engine.firstPreviewFrame >= 0 && run.firstPreview < 0.0) {
            run.firstPreview = elapsed;
            glfwSetWindowShouldClose(window, GLFW_TRUE);
        }
        if (presented > 60 * 120)
            glfwSetWindowShouldClose(window, GLFW_TRUE);
    };
    PhotoEngine* held = &engine;
    runEditorWindow(&held, options);
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    const bench_support::Usage usage("bench_editor_show", "[--runs N]");
    if (const auto status = bench_support::readCountOption(argc, argv, usage, "--runs", 1, 1000, runs))
        return *status;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "bench_editor_show: needs a display (run it under xvfb-run)\n");
        return 1;
    }
    const bench_support::SettingsFolder settings("bench_editor_show");
    setToReg("Corvalle Mirevo", "DISABLE_GPU", "1");
    std::printf("from opening the editor window to the first retouched preview, median of %d runs; load average %s\n",
                runs, bench_support::loadAverage().c_str());
    const int sizes[][2] = {{1200, 800}, {3000, 2000}, {6000, 4000}};
    for (const auto& size : sizes) {
        std::vector<double> firstFrames, previews;
        for (int i = 0; i < runs; ++i) {
            const Run run = openUntilPreview(size[0], size[1]);
            if (run.firstPreview < 0.0) {
                std::fprintf(stderr, "bench_editor_show: no preview for %d x %d\n", size[0], size[1]);
                return 1;
            }
            firstFrames.push_back(run.firstFrame);
            previews.push_back(run.firstPreview);
        }
        std::printf("  %4d x %4d: first frame %7.0f ms, first retouched preview %7.0f ms\n", size[0], size[1],
                    median(firstFrames), median(previews));
    }
    std::printf("load average at the end %s\n", bench_support::loadAverage().c_str());
    return 0;
}
