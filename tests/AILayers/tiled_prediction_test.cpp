// Tiled whole-image prediction through the facade on PoCL: exactness across
// seams and borders, resampling, tile counts and progress, stops, the
// program-wide re-entry guard and the settings of completed runs.
#include "tests/AILayers/facade_support.h"

#include "AILayers/ModelLogic.h"
#include "AILayers/resampling.h"
#include "AILayers/tile_steps.h"
#include "tools/model_writer/recipe.h"
#include "utils/settings_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr int kWindow = 1024;
constexpr int kStep = 674;

// Records every progress value; optionally cancels or throws at a call.
struct ProgressLog {
    std::vector<float> values;
    int cancelAt = -1;
    static bool record(void* context, float percent)
    {
        auto* log = static_cast<ProgressLog*>(context);
        log->values.push_back(percent);
        return int(log->values.size()) - 1 == log->cancelAt;
    }
};

// The expected k >= 2 result of an identity network, from the resampling
// helpers applied to tiles filled pixel by pixel.
OwnedImage<float> identityReference(const image_template<float>& photo, int k)
{
    const int s = std::abs(k), tile = kWindow * s, stride = kStep * s, margin = (tile - stride) / 2;
    const int c = photo.channels;
    OwnedImage<float> expected;
    EXPECT_TRUE(expected.get().allocate(photo.width, photo.height, c));
    OwnedImage<float> filled;
    EXPECT_TRUE(filled.get().allocate(tile, tile, c));
    for (int y0 = 0; y0 < photo.height; y0 += stride)
        for (int x0 = 0; x0 < photo.width; x0 += stride) {
            for (int ty = 0; ty < tile; ++ty)
                for (int tx = 0; tx < tile; ++tx) {
                    const int sx = std::clamp(x0 - margin + tx, 0, photo.width - 1);
                    const int sy = std::clamp(y0 - margin + ty, 0, photo.height - 1);
                    std::memcpy(filled.data() + (int64_t(ty) * tile + tx) * c,
                                photo.data + (int64_t(sy) * photo.width + sx) * c, size_t(c) * sizeof(float));
                }
            OwnedImage<float> shrunk;
            imageDownscale(filled.get(), s, shrunk.get());
            OwnedImage<float> enlarged(imageArrNonDestructiveUpsample(shrunk.get(), image_template<float>(), s));
            for (int y = y0; y < std::min(y0 + stride, photo.height); ++y)
                for (int x = x0; x < std::min(x0 + stride, photo.width); ++x)
                    std::memcpy(expected.data() + (int64_t(y) * photo.width + x) * c,
                                enlarged.data() + (int64_t(margin + y - y0) * tile + margin + x - x0) * c,
                                size_t(c) * sizeof(float));
        }
    return expected;
}

int64_t firstDifference(const float* a, const float* b, int64_t count, float tolerance)
{
    for (int64_t i = 0; i < count; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return i;
    return -1;
}

} // namespace

TEST(TiledPrediction, IdentityNetworkGivesThePhotoBackAtEveryFactor)
{
    LoadedFacade loaded = loadedFacade(identityNetwork());
    AILayers& facade = *loaded;
    const OwnedImage<float> photo = distinctPhoto(2001, 1337);
    const int64_t samples = photo.get().sampleCount();

    // k = 1: bit for bit, seams and borders included (3 x 2 tiles).
    image_template<float> out = facade.predictByTilesFloat(view(photo), kWindow, kStep, 1, nullptr, nullptr);
    ASSERT_FALSE(out.empty()) << facade.getErrorText(2048);
    ASSERT_EQ(out.width, 2001);
    ASSERT_EQ(out.height, 1337);
    ASSERT_EQ(out.channels, 3);
    EXPECT_EQ(out.data, facade.predictionImage.data);
    EXPECT_EQ(firstDifference(out.data, photo.data(), samples, 0.0f), -1);

    // k = 2: the box shrink and the bilinear enlargement of every tile.
    const OwnedImage<float> reference = identityReference(photo.get(), 2);
    out = facade.predictByTilesFloat(view(photo), kWindow, kStep, 2, nullptr, nullptr);
    ASSERT_FALSE(out.empty()) << facade.getErrorText(2048);
    EXPECT_EQ(firstDifference(out.data, reference.data(), samples, 0.0f), -1);

    // k = -2: the residual restores what the shrink removed.
    out = facade.predictByTilesFloat(view(photo), kWindow, kStep, -2, nullptr, nullptr);
    ASSERT_FALSE(out.empty()) << facade.getErrorText(2048);
    EXPECT_EQ(firstDifference(out.data, photo.data(), samples, 1e-5f), -1);
    EXPECT_EQ(facade.getErrorText(2048), "");
}

TEST(TiledPrediction, TileCountsAndProgressValuesOfA4000By3000Photo)
{
    LoadedFacade loaded = loadedFacade(meanNetwork());
    AILayers& facade = *loaded;
    OwnedImage<float> photo;
    ASSERT_TRUE(photo.get().allocate(4000, 3000, 3));
    std::fill(photo.data(), photo.data() + photo.get().sampleCount(), 0.5f);

    struct Case {
        int k, tiles;
    };
    for (const Case c : {Case{1, 30}, Case{2, 9}}) {
        SCOPED_TRACE(c.k);
        ProgressLog progress;
        ASSERT_NE(facade.predictByTilesFloat(photo.data(), 4000, 3000, 3, kWindow, kStep, c.k, ProgressLog::record,
                                             &progress),
                  nullptr)
            << facade.getErrorText(2048);
        ASSERT_EQ(progress.values.size(), size_t(c.tiles) + 1);
        for (int i = 0; i < c.tiles; ++i)
            EXPECT_EQ(progress.values[size_t(i)], float(i) / (float(c.tiles) / 100.0f)) << i;
        EXPECT_EQ(progress.values.back(), 100.0f);
        EXPECT_EQ(facade.predictionImage.channels, 1);
        EXPECT_FLOAT_EQ(facade.predictionImage.data[4000 * 3000 - 1], 0.5f);
    }
    EXPECT_NEAR(3.3333333f, float(1) / (30.0f / 100.0f), 1e-6f);
}

TEST(TiledPrediction, SettingsMoveOnlyWithCompletedRuns)
{
    LoadedFacade loaded = loadedFacade(meanNetwork());
    AILayers& facade = *loaded;
    ASSERT_EQ(facade.tilesSplit, 0);
    const OwnedImage<float> photo = distinctPhoto(300, 200);

    ASSERT_NE(facade.predictByTilesFloat(photo.data(), 300, 200, 3, kWindow, kStep, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(facade.tilesSplit, 1);
    EXPECT_EQ(getFromReg("AILayers", "tilessplit", ""), "1");
    EXPECT_EQ(getFromReg("AILayers", "Device", ""),
              facade.modelLogic->getNNEngineInformation(facade.productName.c_str(), nullptr));

    // Cancel at the first tile: null, the previous output released, no call
    // with 100, nothing counted.
    ProgressLog cancel;
    cancel.cancelAt = 0;
    EXPECT_EQ(facade.predictByTilesFloat(photo.data(), 300, 200, 3, kWindow, kStep, 1, ProgressLog::record, &cancel),
              nullptr);
    EXPECT_EQ(cancel.values, std::vector<float>{0.0f});
    EXPECT_TRUE(facade.predictionImage.empty());
    EXPECT_EQ(facade.tilesSplit, 1);
    EXPECT_EQ(getFromReg("AILayers", "tilessplit", ""), "1");
    EXPECT_EQ(facade.getErrorText(2048), "");

    // An image without rows runs no tile and completes; the output stays as
    // it was (empty here).
    ProgressLog progress;
    const image_template<float> noRows = viewOf(const_cast<float*>(photo.data()), 300, 0, 3);
    EXPECT_TRUE(facade.predictByTilesFloat(noRows, kWindow, kStep, 1, ProgressLog::record, &progress).empty());
    EXPECT_EQ(progress.values, std::vector<float>{100.0f});
    EXPECT_EQ(facade.tilesSplit, 2);
    EXPECT_EQ(getFromReg("AILayers", "tilessplit", ""), "2");

    // With a previous output the same call hands that output back unchanged.
    ASSERT_NE(facade.predictByTilesFloat(photo.data(), 300, 200, 3, kWindow, kStep, 1, nullptr, nullptr), nullptr);
    const image_template<float> kept = facade.predictionImage;
    const image_template<float> again = facade.predictByTilesFloat(noRows, kWindow, kStep, 1, nullptr, nullptr);
    EXPECT_EQ(again.data, kept.data);
    EXPECT_EQ(again.width, 300);
    EXPECT_EQ(getFromReg("AILayers", "tilessplit", ""), "4");
}

TEST(TiledPrediction, RunCounterStopsAtItsLargestValue)
{
    setToReg("AILayers", "tilessplit", std::to_string(INT_MAX - 1));
    LoadedFacade loaded = loadedFacade(meanNetwork());
    AILayers& facade = *loaded;
    ASSERT_EQ(facade.tilesSplit, INT_MAX - 1);
    const OwnedImage<float> photo = distinctPhoto(40, 30);
    for (const char* stored : {"2147483647", "2147483647"}) {
        ASSERT_NE(facade.predictByTilesFloat(photo.data(), 40, 30, 3, kWindow, kStep, 1, nullptr, nullptr), nullptr);
        EXPECT_EQ(facade.tilesSplit, INT_MAX);
        EXPECT_EQ(getFromReg("AILayers", "tilessplit", ""), stored);
    }
}

TEST(TiledPrediction, FailuresGiveAnEmptyResultAndTheirText)
{
    struct Case {
        const char* name;
        std::string model; // empty: none loaded
        int window, step, k;
        bool nullPixels;
        const char* text;
        bool laterCallRuns; // the guard was released and the model still runs
    };
    const Case cases[] = {
        {"no model", "", kWindow, kStep, 1, false, "\nModel returned 0 channels\n", false},
        {"zero factor", identityNetwork(), kWindow, kStep, 0, false, "tiled prediction refused", true},
        {"zero window", identityNetwork(), 0, kStep, 1, false, "tiled prediction refused", true},
        {"zero step", identityNetwork(), kWindow, 0, 1, false, "tiled prediction refused", true},
        {"step beyond window", identityNetwork(), 600, kStep, 1, false, "tiled prediction refused", true},
        {"no pixels", identityNetwork(), kWindow, kStep, 1, true, "tiled prediction refused", true},
        // A network that halves the size: its output must not be copied as a window.
        {"output of another size", model_writer::findPreset("stride-two-chain")->build().bytes(), kWindow, kStep, 1,
         false, "Model returned an output of 512x512x16 for an input of 1024x1024", false},
    };
    const OwnedImage<float> photo = distinctPhoto(300, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedFacade loaded;
        if (c.model.empty())
            loaded.facade = std::make_unique<AILayers>(0, "test", ModelSystem::OpenCL);
        else
            loaded = loadedFacade(c.model);
        AILayers& facade = *loaded;
        const int completedRuns = facade.tilesSplit;
        ASSERT_TRUE(facade.predictionImage.allocate(300, 200, 3));
        ProgressLog progress;
        EXPECT_EQ(facade.predictByTilesFloat(c.nullPixels ? nullptr : photo.data(), 300, 200, 3, c.window, c.step,
                                             c.k, ProgressLog::record, &progress),
                  nullptr);
        EXPECT_TRUE(facade.predictionImage.empty());
        EXPECT_EQ(std::count(progress.values.begin(), progress.values.end(), 100.0f), 0);
        EXPECT_EQ(facade.tilesSplit, completedRuns);
        EXPECT_NE(facade.errorText.find(c.text), std::string::npos) << facade.errorText;
        facade.getErrorText(2048);

        if (c.laterCallRuns) {
            EXPECT_NE(facade.predictByTilesFloat(photo.data(), 300, 200, 3, kWindow, kStep, 1, nullptr, nullptr),
                      nullptr)
                << facade.getErrorText(2048);
        }
    }
}

TEST(TiledPrediction, ASecondCallWhileOneRunsIsRefusedAndChangesNothing)
{
    LoadedFacade running = loadedFacade(meanNetwork(), "running");
    LoadedFacade other = loadedFacade(meanNetwork(), "other");
    const OwnedImage<float> photo = distinctPhoto(800, 300); // two tiles
    ASSERT_NE(other->predictByTilesFloat(photo.data(), 800, 300, 3, kWindow, kStep, 1, nullptr, nullptr), nullptr);
    const image_template<float> before = other->predictionImage;
    const std::vector<float> beforeValues(before.data, before.data + before.sampleCount());
    other->errorText = "kept";

    // The running call waits inside its first progress call until the
    // refused calls are done.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false, released = false;
    } gate;
    auto waitInProgress = [](void* context, float percent) {
        auto* g = static_cast<Gate*>(context);
        if (percent == 0.0f) {
            std::unique_lock<std::mutex> lock(g->mutex);
            g->entered = true;
            g->changed.notify_all();
            g->changed.wait(lock, [g] { return g->released; });
        }
        return false;
    };
    float* result = nullptr;
    std::thread thread([&] {
        result = running->predictByTilesFloat(photo.data(), 800, 300, 3, kWindow, kStep, 1, waitInProgress, &gate);
    });
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        gate.changed.wait(lock, [&] { return gate.entered; });
    }

    EXPECT_THROW(other->predictByTilesFloat(photo.data(), 800, 300, 3, kWindow, kStep, 1, nullptr, nullptr),
                 AILayersException);
    try {
        other->predictByTilesFloat(view(photo), kWindow, kStep, 1, nullptr, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const AILayersException& refused) {
        EXPECT_STREQ(refused.what(), "AILayers exception: No multithreading allowed!!!");
    }
    EXPECT_EQ(other->predictionImage.data, before.data);
    EXPECT_EQ(std::vector<float>(before.data, before.data + before.sampleCount()), beforeValues);
    EXPECT_EQ(other->errorText, "kept");
    EXPECT_EQ(other->tilesSplit, 1);
    EXPECT_EQ(getFromReg("AILayers", "tilessplit", ""), "1");

    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.released = true;
    }
    gate.changed.notify_all();
    thread.join();
    EXPECT_NE(result, nullptr) << running->getErrorText(2048);
    EXPECT_EQ(getFromReg("AILayers", "tilessplit", ""), "1"); // the running facade's own count, 0 + 1
    EXPECT_NE(other->predictByTilesFloat(photo.data(), 800, 300, 3, kWindow, kStep, 1, nullptr, nullptr), nullptr);
}

TEST(TiledPrediction, ProgressCallbackReentryAndExceptions)
{
    LoadedFacade loaded = loadedFacade(meanNetwork());
    AILayers& facade = *loaded;
    const OwnedImage<float> photo = distinctPhoto(300, 200);

    // A call from inside the progress callback is refused; the running call
    // goes on and completes.
    struct Inner {
        AILayers* facade;
        const float* pixels;
        int refused = 0;
    } inner{&facade, photo.data()};
    auto reenter = [](void* context, float percent) {
        auto* in = static_cast<Inner*>(context);
        if (percent < 100.0f) {
            try {
                in->facade->predictByTilesFloat(in->pixels, 300, 200, 3, kWindow, kStep, 1, nullptr, nullptr);
            } catch (const AILayersException&) {
                ++in->refused;
            }
        }
        return false;
    };
    ASSERT_NE(facade.predictByTilesFloat(photo.data(), 300, 200, 3, kWindow, kStep, 1, reenter, &inner), nullptr)
        << facade.getErrorText(2048);
    EXPECT_EQ(inner.refused, 1);
    EXPECT_EQ(facade.tilesSplit, 1);
    EXPECT_EQ(facade.getErrorText(2048), "");

    // A standard exception from the callback stops the call with its text.
    auto throwStandard = [](void*, float) -> bool { throw std::runtime_error("progress failed"); };
    EXPECT_EQ(facade.predictByTilesFloat(photo.data(), 300, 200, 3, kWindow, kStep, 1, throwStandard, nullptr),
              nullptr);
    EXPECT_TRUE(facade.predictionImage.empty());
    EXPECT_EQ(facade.getErrorText(2048), "\nException in predictByTilesFloat: progress failed");
    EXPECT_EQ(facade.tilesSplit, 1);

    // Any other exception passes through, and the guard is released.
    auto throwOther = [](void*, float) -> bool { throw 42; };
    EXPECT_THROW(facade.predictByTilesFloat(photo.data(), 300, 200, 3, kWindow, kStep, 1, throwOther, nullptr), int);
    EXPECT_NE(facade.predictByTilesFloat(photo.data(), 300, 200, 3, kWindow, kStep, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(facade.tilesSplit, 2);
}

TEST(TiledPrediction, EightBitPhotosThroughScaleAndArgmax)
{
    LoadedFacade loaded = loadedFacade(identityNetwork());
    AILayers& facade = *loaded;
    const int width = 700, height = 150, stride = 4;
    std::vector<unsigned char> pixels(size_t(width) * height * stride);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>((i * 37 + i / 977) % 256);

    ProgressLog progress;
    const unsigned char* out = facade.predictByTiles(pixels.data(), width, height, stride, kWindow, kStep, false,
                                                     1.0f / 255.0f, 255.0f, 1, ProgressLog::record, &progress);
    ASSERT_NE(out, nullptr) << facade.getErrorText(2048);
    EXPECT_EQ(progress.values, (std::vector<float>{0.0f, 50.0f, 100.0f}));
    ASSERT_EQ(facade.predictionImage8.channels, 3);
    for (int p = 0; p < width * height; ++p)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(out[p * 3 + c], pixels[size_t(p) * stride + c]) << p;

    out = facade.predictByTiles(pixels.data(), width, height, stride, kWindow, kStep, true, 1.0f, 1.0f, 1, nullptr,
                                nullptr);
    ASSERT_NE(out, nullptr) << facade.getErrorText(2048);
    ASSERT_EQ(facade.predictionImage8.channels, 1);
    for (int p = 0; p < width * height; ++p) {
        const unsigned char* rgb = &pixels[size_t(p) * stride];
        const int expected = rgb[1] > rgb[0] ? (rgb[2] > rgb[1] ? 2 : 1) : (rgb[2] > rgb[0] ? 2 : 0);
        ASSERT_EQ(out[p], expected) << p;
    }
    EXPECT_EQ(facade.tilesSplit, 0); // no settings from the 8-bit form

    facade.deallocateModel();
    EXPECT_EQ(facade.predictByTiles(pixels.data(), width, height, stride, kWindow, kStep, false, 1.0f, 1.0f, 1,
                                    nullptr, nullptr),
              nullptr);
}
