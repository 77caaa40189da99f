// The prediction thread with the real tiled prediction on PoCL: one run at a
// time, the counter and `busy` restored whatever the run did, the status
// stopping a run at its next tile, ReUpdateImage, and the progress callback.
#include "AILayers/AILayers.h"
#include "tests/engine/bundle_models.h"
#include "tests/engine/hooked_creator.h"
#include "tests/engine/test_images.h"
#include "utils/settings_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using engine_test::BundleModel;
using engine_test::Gate;
using engine_test::HookedCreator;
using engine_test::newPatternPhoto;

namespace {

// Each test gets a fresh fixture whose SetUp loads both bundle networks into its own
// HookedCreator. Members are destroyed in reverse order of declaration, so `engine` goes before
// the two bundle models it loaded.
class PredictionThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The GPU setting is written off before the networks are loaded, so every run in this
        // fixture takes the CPU path.
        setToReg("Corvalle Mirevo", "DISABLE_GPU", "1");
        // A fatal failure in SetUp makes gtest skip the test body, so no test here runs against an
        // engine without networks.
        ASSERT_TRUE(engine_test::loadNetworks(engine, retouch.name(), faceSize.name()));
    }
    // An ASSERT inside this void helper leaves only the helper. The calling test goes on after a
    // failed load, and its own checks then fail.
    void load(int width, int height)
    {
        ASSERT_TRUE(engine.LoadTexture(newPatternPhoto(width, height), width, height, 3));
    }

    BundleModel retouch{"retouch", engine_test::linearRetouchModel(0.2f, 0.1f, -0.3f, 0.05f)};
    BundleModel faceSize{"facesize", engine_test::constantFaceSizeModel(0.3f)};
    HookedCreator engine;
};

} // namespace

TEST_F(PredictionThread, TwoStartsInARowGiveOneRun)
{
    load(40, 30);
    Gate reached, release;
    // The run parks at its first tile until `release` opens, and `reached` tells the test that the
    // run is inside the prediction. This is what lets the test read the mid-run counters below.
    engine.holdAtFirstTile(reached, release);
    engine.StartNetProcessingInThread();
    ASSERT_TRUE(reached.wait());
    EXPECT_EQ(engine.pendingPredictions.load(), 1);
    EXPECT_TRUE(engine.busy.load());
    EXPECT_FALSE(engine.processed.load());
    engine.StartNetProcessingInThread(); // dropped: the pending run shows the current state
    release.open();
    // The checks below read the state after StopNetProcessing returns, so they rely on it ending
    // the run first.
    engine.StopNetProcessing();

    EXPECT_EQ(engine.runs.load(), 1);
    EXPECT_EQ(engine.pendingPredictions.load(), 0);
    EXPECT_FALSE(engine.busy.load());
    EXPECT_TRUE(engine.processed.load());
    // A 40 x 30 photo is one tile: its 0 is reported before that tile, then the closing 100.
    EXPECT_EQ(engine.percents(), (std::vector<float>{0.0f, 100.0f}));
    EXPECT_FALSE(engine.errorFlag) << engine.errorText;
}

TEST_F(PredictionThread, TheCounterReturnsToZeroAfterAFailedOrThrowingRun)
{
    load(40, 30);
    // Freeing the first layer's model makes the run fail inside the prediction. Such a failure
    // sets the error with its prefix but leaves the status Running, while a throw (below) sets it
    // to Failed.
    engine.aiLayers[0]->deallocateModel();
    engine.StartNetProcessingInThread();
    engine.StopNetProcessing();
    EXPECT_EQ(engine.pendingPredictions.load(), 0);
    EXPECT_FALSE(engine.busy.load());
    EXPECT_FALSE(engine.processed.load());
    EXPECT_TRUE(engine.errorFlag);
    // rfind with position 0 equal to 0 is a starts-with check.
    EXPECT_EQ(engine.errorText.rfind("Failed to process image: ", 0), 0u) << engine.errorText;
    EXPECT_EQ(engine.status.load(), EngineStatus::Running);

    // What escapes UpdateImage ends the run, not the process.
    engine.throwInRun = true;
    engine.StartNetProcessingInThread();
    engine.StopNetProcessing();
    EXPECT_EQ(engine.pendingPredictions.load(), 0);
    EXPECT_FALSE(engine.busy.load());
    EXPECT_EQ(engine.status.load(), EngineStatus::Failed);
    EXPECT_EQ(engine.errorText, "Exception in processing image: boom");
}

TEST_F(PredictionThread, TheStatusStopsARunAtItsNextTile)
{
    // 1400 x 700 at k = 1: three columns and two rows of tiles.
    load(1400, 700);
    struct Case {
        EngineStatus status;
        bool completes;
        bool errorShown;
    };
    // A run stopped on purpose (Cancel's abort, a model reload) keeps quiet.
    const Case cases[] = {
        {EngineStatus::Closed, false, true},     {EngineStatus::Aborted, false, false},
        {EngineStatus::Failed, false, true},     {EngineStatus::Reloading, false, false},
        {EngineStatus::Applying, true, false},
    };
    for (const Case& c : cases) {
        // One engine serves every case, so the error of the previous case is cleared first.
        engine.errorFlag = false;
        engine.errorText.clear();
        Gate reached, release;
        // This holds the run at the first percent strictly between 0 and 100, which is 100/6 after
        // one tile. In the completing case later tiles call it again, and since both gates stay
        // open they pass straight through.
        engine.onTile = [&](float percent) {
            if (percent > 0.0f && percent < 100.0f && !engine.processed.load()) {
                reached.open();
                release.wait();
            }
        };
        engine.clearPercents();
        // The previous case left its own status behind, so each run starts from Running.
        engine.status = EngineStatus::Running;
        engine.StartNetProcessingInThread();
        ASSERT_TRUE(reached.wait());
        // While the run waits before its second tile, the window changes the status.
        engine.status = c.status;
        release.open();
        engine.StopNetProcessing();

        const std::vector<float> seen = engine.percents();
        ASSERT_GE(seen.size(), 2u);
        // Each tile reports 100 * i / 6 before it runs (i = 0..5): seen[0] is 0, and seen[1] =
        // 16.667 is the report before the second tile, where the hook waited.
        EXPECT_NEAR(seen[1], 100.0f / 6.0f, 1e-3f);
        if (c.completes) {
            // 0, 16.7, 33.3, 50, 66.7 and 83.3 come from the six tiles, then 100: seven values.
            EXPECT_EQ(seen.size(), 7u) << "six tiles, then 100";
            EXPECT_EQ(seen.back(), 100.0f);
            EXPECT_TRUE(engine.processed.load());
        } else {
            // A stopped run keeps only the two reports made before the status changed, and it
            // leaves no prediction.
            EXPECT_EQ(seen.size(), 2u) << "no tile after the status changed, no 100";
            EXPECT_FALSE(engine.processed.load());
            EXPECT_EQ(engine.prediction, nullptr);
        }
        EXPECT_EQ(engine.pendingPredictions.load(), 0);
        EXPECT_FALSE(engine.busy.load());
        // Only Aborted and Reloading stay quiet; every other stop raises the error flag.
        EXPECT_EQ(engine.errorFlag, c.errorShown) << int(c.status) << ": " << engine.errorText;
        if (!c.completes) {
            // Even the quiet stops write the prefixed text, so only the flag tells them apart.
            EXPECT_EQ(engine.errorText.rfind("Failed to process image: ", 0), 0u) << engine.errorText;
        }
    }
}

TEST_F(PredictionThread, ReUpdateImageStopsTheRunAndStartsAFreshOne)
{
    load(1400, 700);
    const unsigned char* modelBytes = engine.modelBytes[0].data();
    Gate started;
    engine.onTile = [&](float percent) {
        // Only the first run's first report is held, so the second run goes through unhindered.
        if (engine.runs.load() != 1 || percent != 0.0f)
            return;
        started.open();
        // Held until ReUpdateImage marks the reload, which cannot wake a
        // condition: it only sets the status before joining this thread.
        engine_test::waitWhileRunning(engine.status);
    };
    engine.StartNetProcessingInThread();
    ASSERT_TRUE(started.wait());
    // The first run is still held here. Afterwards the status is Running again and a second run
    // has started (runs == 2).
    engine.ReUpdateImage(true);
    EXPECT_EQ(engine.status.load(), EngineStatus::Running);
    engine.StopNetProcessing();

    EXPECT_EQ(engine.runs.load(), 2);
    const std::vector<float> seen = engine.percents();
    // The first run gives only its 0; the second gives 0, five tile reports and 100: 1 + 7 = 8.
    ASSERT_EQ(seen.size(), 8u) << "the first run stopped at its first tile, the second ran all six";
    EXPECT_EQ(seen[0], 0.0f);
    EXPECT_EQ(seen[1], 0.0f);
    EXPECT_EQ(seen.back(), 100.0f);
    EXPECT_TRUE(engine.processed.load());
    EXPECT_EQ(engine.modelBytes[0].data(), modelBytes) << "a loaded model is not reloaded";
    EXPECT_FALSE(engine.errorFlag) << engine.errorText;

    // Without a photo it only reloads.
    engine.ClearImageData();
    engine.ReUpdateImage(true);
    EXPECT_EQ(engine.runs.load(), 2);
    // Without a photo no run is started, so no thread is left to join.
    EXPECT_FALSE(engine.netThread.joinable());
}

TEST_F(PredictionThread, DeletingTheEngineWaitsForItsRun)
{
    // The engine lives on the heap so that the test can destroy it while its own run is still
    // held.
    auto owned = std::make_unique<HookedCreator>();
    HookedCreator& doomed = *owned;
    ASSERT_TRUE(engine_test::loadNetworks(doomed, retouch.name(), faceSize.name()));
    ASSERT_TRUE(doomed.LoadTexture(newPatternPhoto(40, 30), 40, 30, 3));
    Gate reached, release;
    doomed.holdAtFirstTile(reached, release);
    doomed.StartNetProcessingInThread();
    ASSERT_TRUE(reached.wait());
    // Closed is set before the release, so the run sees a closed engine as it goes on.
    doomed.status = EngineStatus::Closed;
    release.open();
    // The run still uses the product's kernels and UpdateImage.
    owned.reset();
}

TEST(PredictionProgress, TheCallbackReportsAndStopsByTheStatus)
{
    // A null context is answered with false, so the caller is not told to stop.
    EXPECT_FALSE(PhotoEngine::pluginProgressCallback(nullptr, 50.0f));

    PhotoEngine engine;
    // The lambda captures nothing, so it reaches its record through these static locals.
    static std::vector<float> reported;
    static void* reportedContext = nullptr;
    engine.progressCallback = [](void* context, float percent) {
        reportedContext = context;
        reported.push_back(percent);
    };
    struct Case {
        EngineStatus status;
        bool stop;
    };
    const Case cases[] = {
        {EngineStatus::Running, false}, {EngineStatus::Applying, false}, {EngineStatus::Closed, true},
        {EngineStatus::Aborted, true},  {EngineStatus::Failed, true},    {EngineStatus::Reloading, true},
        {EngineStatus::Applied, true},
    };
    for (const Case& c : cases) {
        engine.status = c.status;
        // The answer is true, which means stop, for every status except Running and Applying.
        EXPECT_EQ(PhotoEngine::pluginProgressCallback(&engine, 25.0f), c.stop) << int(c.status);
    }
    // 25 percent is stored as the fraction 0.25, and calls that answer stop store it too.
    EXPECT_EQ(engine.progress.load(), 0.25f);
    // The user callback sees every call, including those that answer stop.
    EXPECT_EQ(reported.size(), std::size(cases));
    EXPECT_EQ(reportedContext, &engine);
}
