// engine_probe: drives the editor engine without a window, as an embedding
// host does, and prints what it decided.
//
//   engine_probe PHOTO [OUTPUT]
//
// Loads the bundle's networks, reads PHOTO through the engine, prints the
// face-size estimate, its portrait class and the network downscale factor k,
// runs the retouch at full resolution and, with OUTPUT, saves the result. An
// OUTPUT with an extension is one file in the format the extension names; an
// OUTPUT without one is a stem for three files, OUTPUT.jpg (8-bit),
// OUTPUT.png (8-bit) and OUTPUT.tif (16-bit), each with PHOTO's metadata and
// profile as far as the format keeps them. Exit status 0 only when every
// step worked. The program lives in the application bundle
// (CorvalleEditor.app/Contents/Linux), from whose Resources the engine loads
// the networks.
#include "AILayers/AILayers.h"
#include "engine/ImGuiToast.h"
#include "engine/NetScale.h"
#include "product/PhotoCreator.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::cerr << "usage: engine_probe PHOTO [OUTPUT.EXT | OUTPUT_STEM]\n";
    return 2;
}

// The engine's toasts and pending error, which a window would have shown.
void printMessages(const PhotoCreator& engine)
{
    for (const ImGuiToast& toast : ImGui::NotificationsSnapshot())
        std::cerr << "toast: " << (toast.title[0] ? std::string(toast.title) + ": " : "") << toast.content << "\n";
    ImGui::RemoveAllNotifications();
    if (engine.errorFlag || !engine.errorText.empty())
        std::cerr << "error: " << engine.errorText << "\n";
}

// The files OUTPUT stands for: itself when its name has an extension, else
// the stem with the three formats appended.
std::vector<std::string> outputFiles(const std::string& output)
{
    const size_t slash = output.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = output.rfind('.');
    if (dot != std::string::npos && dot > nameStart)
        return {output};
    return {output + ".jpg", output + ".png", output + ".tif"};
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
        return usage();
    const std::string photoPath = argv[1];
    const std::string outputPath = argc == 3 ? argv[2] : "";

    // Standalone mode: the engine reads the file itself.
    PhotoCreator engine(true);
    // Automatic: the estimate decides the class (the unbound -1 would not).
    int resolution = 0;
    engine.SetResolution(resolution);

    engine.InitAILayers(ModelSystem::OpenCL);
    if (!engine.LoadModelSystem(ModelSystem::OpenCL) || !engine.LoadModel(ModelSystem::OpenCL, false)) {
        std::cerr << "engine_probe: the networks did not load\n";
        printMessages(engine);
        return 1;
    }
    int deviceCount = 0;
    const std::string device = engine.aiLayers[0]->getDeviceName(&deviceCount);
    std::cout << "OpenCL devices: " << deviceCount << ", in use: " << device << "\n";

    const auto loadStart = std::chrono::steady_clock::now();
    if (!engine.LoadMainTextureFromFile(photoPath)) {
        std::cerr << "engine_probe: cannot load " << photoPath << "\n";
        printMessages(engine);
        return 1;
    }
    const image_template<float>& photo = engine.imageHandler.image;
    std::printf("photo: %s, %d x %d (loaded with the estimate in %.2f s)\n", photoPath.c_str(), photo.width,
                photo.height, secondsSince(loadStart));
    std::printf("face-size estimate: %.6f\n", double(engine.faceSizeEstimate));
    std::printf("portrait class: %d\n", portraitClassOf(engine.faceSizeEstimate));
    std::printf("network downscale factor k: %d\n", engine.netDownscaleK);
    printMessages(engine);

    const auto retouchStart = std::chrono::steady_clock::now();
    const uint64_t resultsBefore = engine.completedResults.load();
    engine.UpdateImage(false, ConsoleCallback, false);
    std::printf("\n");
    if (engine.completedResults.load() == resultsBefore || !engine.prediction) {
        std::cerr << "engine_probe: the retouch failed\n";
        printMessages(engine);
        return 1;
    }
    double lightest = 0.0, darkest = 0.0, change = 0.0;
    const int64_t pixels = photo.pixelCount();
    for (int64_t i = 0; i < pixels; ++i) {
        lightest = std::fmax(lightest, double(engine.prediction[i]));
        darkest = std::fmin(darkest, double(engine.prediction[i]));
        for (int c = 0; c < 3; ++c)
            change += std::fabs(double(engine.resultImage.data[i * 3 + c]) - double(photo.data[i * 3 + c]));
    }
    std::printf("retouch: %.2f s, prediction from %.4f to %.4f, mean change per channel %.5f\n",
                secondsSince(retouchStart), darkest, lightest, change / double(pixels * 3));

    if (outputPath.empty()) {
        std::printf("not saved (no output path)\n");
        return 0;
    }
    // Each save computes the output again from the kept prediction.
    for (const std::string& path : outputFiles(outputPath)) {
        engine.SaveImage(path, false, true, ConsoleCallback);
        std::printf("\n");
        if (!engine.saveWritten) {
            std::cerr << "engine_probe: cannot save " << path << "\n";
            printMessages(engine);
            return 1;
        }
        std::printf("saved: %s\n", path.c_str());
    }
    return 0;
}
