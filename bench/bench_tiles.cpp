// Tiled whole-image prediction of a synthetic 6000 x 4000 photo, with the
// bundle's retouch network and a heavier U-Net-like reference network, at
// k = 1, 2 and 5 with the editor's window (1024) and step (674).
//
// For each network and factor, in a process of its own (so its peak resident
// memory is its own, and no process forks after using OpenCL):
//   - the facade's predictByTilesFloat end to end: a first run (which builds
//     the program), then steady-state runs: seconds, tiles per second, and a
//     checksum of the output that stays the same from run to run;
//   - the same tiles through the same steps taken apart (fill, resample,
//     upload, layers, read-back, copy) on the network directly, to show where
//     the time goes (the best of as many passes as steady-state runs); for
//     k >= 2 the enlargement writes the core straight into the output and
//     counts as resampling, so the copy is k = 1's;
//   - GFLOP/s of the reference network (its FLOPs per window are printed);
//   - peak resident memory.
// The load average is printed at start and end: the machine may be shared.
//
//   bench_tiles [--runs N] [--network bundle|reference|FILE] [--k K]
// (a model FILE, another build's retouch network say, is timed as the bundle's
// is; N from 1 to 1000, K from 1 to 25; by default 3 runs of both networks at
// k = 1, 2 and 5)
#include "AILayers/AILayers.h"
#include "AILayers/ModelLogic.h"
#include "AILayers/owned_image.h"
#include "AILayers/row_workers.h"
#include "AILayers/tile_fill.h"
#include "AILayers/tile_geometry.h"
#include "AILayers/tile_steps.h"
#include "NNInference/NNModel.h"
#include "bench/bench_support.h"
#include "bench/bench_timing.h"
#include "utils/cl_handle.h"
#include "tools/model_writer/bundle_networks.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 6000, kHeight = 4000, kWindow = 1024, kStep = 674;

struct Network {
    std::string name;
    std::string bytes;
    uint64_t flopsPerWindow; // 0: not counted
};

// "bundle", "reference", or the path of a model file (another build's
// network, to compare with).
Network network(const std::string& name)
{
    if (name == "reference")
        return {"reference (U-Net-like, 32-64 channels)", model_writer::referenceNetwork().bytes(),
                model_writer::referenceNetworkFlops(kWindow)};
    if (name == "bundle")
        return {"bundle (segmentationMirevo)", model_writer::retouchNetwork().bytes(), 0};
    return {name, bench_support::fileBytes(name).value_or(std::string()), 0};
}

// The benchmarks' synthetic portrait, without the out-of-range values.
OwnedImage<float> syntheticPhoto()
{
    OwnedImage<float> photo;
    if (!photo.get().allocate(kWidth, kHeight, 3))
        return photo;
    for (int y = 0; y < kHeight; ++y) {
        float* row = photo.data() + int64_t(y) * kWidth * 3;
        for (int x = 0; x < kWidth; ++x)
            bench_support::syntheticPortraitPixel(x, y, kWidth, kHeight, row + x * 3);
    }
    return photo;
}

double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

struct Stages {
    double fill = 0, resample = 0, upload = 0, layers = 0, readBack = 0, copy = 0;
    double total() const { return fill + resample + upload + layers + readBack + copy; }
    double host() const { return fill + resample + copy; }
};

// The facade's steps taken apart, on the network run directly: each pass
// goes over the photo's tiles and writes the output as the facade would.
class StagePass {
public:
    bool load(const Network& net)
    {
        cl_platform_id platform = nullptr;
        if (clGetPlatformIDs(1, &platform, nullptr) != CL_SUCCESS ||
            clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device_, nullptr) != CL_SUCCESS)
            return false;
        cl_int status = CL_SUCCESS;
        context_.reset(clCreateContext(nullptr, 1, &device_, nullptr, nullptr, &status));
        queue_.reset(clCreateCommandQueue(context_.get(), device_, 0, &status));
        std::istringstream stream(net.bytes);
        if (!queue_ || !model_.loadModelFromStream(context_.get(), device_, stream))
            return false;
        model_.setInputsSizes({{kWindow, kWindow, 3}});
        return model_.calculateImageSizes(context_.get(), device_, 3, false);
    }

    bool run(const image_template<float>& photo, int k, Stages& stages)
    {
        std::string why;
        const std::optional<TileGeometry> geometry = tileGeometry(photo.width, photo.height, kWindow, kStep, k, why);
        if (!geometry) {
            std::printf("  stage pass: %s\n", why.c_str());
            return false;
        }
        const TileGeometry& g = *geometry;
        OwnedImage<float> tile;
        if (!tile.get().allocate(g.tile, g.tile, 3))
            return false;
        // The facade's own split of the host-side steps.
        RowWorkers workers;
        for (int r = 0; r < g.rows; ++r)
            for (int c = 0; c < g.columns; ++c) {
                // The facade's steps: a tile shrunk by box means is never
                // filled.
                auto start = Clock::now();
                if (tileIsFilled(g, k))
                    fillTile(photo, g.originX(c), g.originY(r), tile.get(), &workers);
                stages.fill += secondsSince(start);

                start = Clock::now();
                OwnedImage<float> shrunk, residual;
                if (g.factor >= 2)
                    shrinkPhotoTile(photo, g, c, r, k, tile.get(), shrunk, residual, &workers);
                stages.resample += secondsSince(start);

                start = Clock::now();
                for (auto& layer : model_.layers)
                    layer->cacheValid = false;
                model_.images[0]->copyFrom(g.factor >= 2 ? shrunk.data() : tile.data(), queue_.get());
                model_.layers[0]->cacheValid = true;
                stages.upload += secondsSince(start);

                start = Clock::now();
                if (!model_.processImage(queue_.get(), nullptr, false))
                    return false;
                clFinish(queue_.get());
                stages.layers += secondsSince(start);

                start = Clock::now();
                NNImage& last = *model_.images.back();
                last.readFromGPU(queue_.get());
                stages.readBack += secondsSince(start);

                output_.get().realloc(photo.width, photo.height, last.channels);
                start = Clock::now();
                if (g.factor >= 2) {
                    enlargeTileCore(last.hostData.data(), last.channels, residual.get(), g, c, r, output_.get(),
                                    &workers);
                    stages.resample += secondsSince(start);
                } else {
                    copyTileCore(last.hostData.data(), g, c, r, output_.get());
                    stages.copy += secondsSince(start);
                }
            }
        return true;
    }

private:
    cl_device_id device_ = nullptr;
    ClContext context_;
    ClQueue queue_;
    NNModel model_;
    OwnedImage<float> output_;
};

// Everything for one network and factor; runs in a child process.
int benchmark(const std::string& networkName, int k, int runs)
{
    const Network net = network(networkName);
    auto start = Clock::now();
    OwnedImage<float> photo = syntheticPhoto();
    if (photo.empty()) {
        std::printf("  cannot allocate the photo\n");
        return 1;
    }
    const double synthesis = secondsSince(start);

    AILayers facade(0, "bench", ModelSystem::OpenCL);
    char buildText[1000];
    facade.initializeAILayers("Corvalle Mirevo", buildText);
    if (!facade.loadModel(net.bytes.data(), unsigned(net.bytes.size()), "", "")) {
        std::printf("  model not loaded: %s\n", facade.getErrorText(2048).c_str());
        return 1;
    }
    std::string why;
    const std::optional<TileGeometry> geometry = tileGeometry(kWidth, kHeight, kWindow, kStep, k, why);
    if (!geometry) {
        std::printf("  no tiles for k = %d: %s\n", k, why.c_str());
        return 1;
    }
    const TileGeometry& g = *geometry;

    std::printf("%s, k = %d: %d x %d tiles of %d px (stride %d, margin %d)\n", net.name.c_str(), k, g.columns, g.rows, g.tile,
                g.stride, g.margin);
    std::vector<double> seconds;
    uint64_t firstChecksum = 0;
    bool stable = true;
    for (int run = 0; run <= runs; ++run) {
        start = Clock::now();
        const image_template<float> out = facade.predictByTilesFloat(photo.get(), kWindow, kStep, k, nullptr, nullptr);
        const double elapsed = secondsSince(start);
        if (out.empty()) {
            std::printf("  prediction failed: %s\n", facade.getErrorText(2048).c_str());
            return 1;
        }
        const uint64_t sum = bench_support::checksum(out.data, size_t(out.sampleCount()));
        if (run == 0) {
            firstChecksum = sum;
            std::printf("  first run (program build included): %.2f s\n", elapsed);
        } else {
            seconds.push_back(elapsed);
            stable = stable && sum == firstChecksum;
        }
    }
    const double best = *std::min_element(seconds.begin(), seconds.end());
    const double tiles = double(g.count());
    std::printf("  steady state: best %.2f s, median %.2f s over %d runs; %.2f tiles/s\n", best, median(seconds), runs,
                tiles / best);
    std::printf("  output checksum %016llx (%s across runs)\n", (unsigned long long)firstChecksum,
                stable ? "stable" : "NOT stable");
    facade.deallocateImage();
    facade.deallocateModel();

    // The pass with the shortest total of several, like the best facade run.
    StagePass pass;
    Stages stages;
    if (!pass.load(net)) {
        std::printf("  stage pass: network not loaded\n");
        return 1;
    }
    for (int run = 0; run < runs; ++run) {
        Stages measured;
        if (!pass.run(photo.get(), k, measured)) {
            std::printf("  stage pass failed\n");
            return 1;
        }
        if (run == 0 || measured.total() < stages.total())
            stages = measured;
    }
    const double total = stages.total();
    auto share = [total](double part) { return 100.0 * part / total; };
    std::printf("  stages (best of %d passes, %.2f s):", runs, total);
    const std::pair<const char*, double> parts[] = {{"fill", stages.fill},         {"resample", stages.resample},
                                                    {"upload", stages.upload},     {"layers", stages.layers},
                                                    {"read-back", stages.readBack}, {"copy", stages.copy}};
    for (const auto& [name, seconds] : parts)
        std::printf(" %s %.3f s (%.1f%%)%s", name, seconds, share(seconds), name == parts[5].first ? "\n" : ",");
    std::printf("  host-side stages (fill, resample, copy): %.1f%% of the pass\n", share(stages.host()));
    if (net.flopsPerWindow) {
        const double flops = double(net.flopsPerWindow) * tiles;
        std::printf("  %.2f GFLOP per window; %.1f GFLOP/s in the layers, %.1f GFLOP/s end to end\n",
                    net.flopsPerWindow / 1e9, flops / stages.layers / 1e9, flops / best / 1e9);
    }
    std::printf("  photo synthesis %.2f s; peak resident memory %.0f MiB\n\n", synthesis, peakResidentMiB());
    return 0;
}

struct Options {
    int runs = 3;
    std::vector<std::string> networks = {"bundle", "reference"};
    std::vector<int> factors = {1, 2, 5};
};

// The command line into `options`; nullopt to go on, or the status to end
// with (--help, or anything the usage line does not take).
std::optional<int> readOptions(int argc, char** argv, Options& options)
{
    const bench_support::Usage usage("bench_tiles", "[--runs N] [--network bundle|reference|FILE] [--k K]\n"
                                                    "  N from 1 to 1000, K (the factor) from 1 to 25; FILE a model "
                                                    "file to time\n  in the bundle network's place");
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help")
            return usage.help();
        if (option != "--runs" && option != "--network" && option != "--k")
            return usage.refuse("unknown option \"" + option + "\"");
        if (i + 1 == argc)
            return usage.refuse(option + " needs a value");
        const char* value = argv[++i];
        if (option == "--network") {
            if (std::string(value) != "bundle" && std::string(value) != "reference" && !bench_support::fileBytes(value))
                return usage.refuse("--network is bundle, reference or a model file, not \"" + std::string(value) +
                                    "\"");
            options.networks = {value};
            continue;
        }
        // The editor's factors run from 1 to 25.
        const bool isRuns = option == "--runs";
        const std::optional<int> number = bench_support::wholeNumber(value, 1, isRuns ? 1000 : 25);
        if (!number)
            return usage.refuse(option + " takes a whole number from 1 to " + (isRuns ? "1000" : "25") + ", not \"" +
                                value + "\"");
        if (isRuns)
            options.runs = *number;
        else
            options.factors = {*number};
    }
    return std::nullopt;
}

// Settings and caches of our own under `folder`, so a bench leaves the
// user's alone and its first run builds the programs: besides the engine's
// program cache, PoCL keeps built kernels in ~/.cache/pocl, which would make
// the first run as quick as the others. A folder the user chose is kept.
// False when a cache may hold builds from before.
bool usePrivateFolders(char* folder)
{
    if (!mkdtemp(folder))
        return false;
    const bool chosen = std::getenv("CORVALLE_CACHE_DIR") || std::getenv("POCL_CACHE_DIR");
    const std::string pocl = std::string(folder) + "/pocl-cache";
    std::error_code ignored;
    std::filesystem::create_directory(pocl, ignored);
    setenv("CORVALLE_SETTINGS_DIR", folder, 0);
    setenv("CORVALLE_CACHE_DIR", folder, 0);
    setenv("POCL_CACHE_DIR", pocl.c_str(), 0);
    return !chosen;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const std::optional<int> status = readOptions(argc, argv, options))
        return *status;

    char folder[] = "/tmp/bench_tiles-XXXXXX";
    const bool privateCaches = usePrivateFolders(folder);

    std::printf("bench_tiles: %d x %d photo, window %d, step %d, %ld CPUs online, load average %s\n", kWidth,
                kHeight, kWindow, kStep, sysconf(_SC_NPROCESSORS_ONLN), bench_support::loadAverage().c_str());
    if (!privateCaches)
        std::printf("CORVALLE_CACHE_DIR or POCL_CACHE_DIR is set, or no private folder could be made: the first "
                    "runs may reuse program builds kept there\n");
    std::printf("\n");
    std::fflush(stdout);
    int failures = 0;
    for (const std::string& name : options.networks)
        for (int k : options.factors) {
            const pid_t child = fork();
            if (child == 0) {
                const int code = benchmark(name, k, options.runs);
                std::fflush(stdout);
                _exit(code);
            }
            int status = 0;
            waitpid(child, &status, 0);
            failures += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    std::printf("load average at the end %s\n", bench_support::loadAverage().c_str());
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return failures == 0 ? 0 : 1;
}
