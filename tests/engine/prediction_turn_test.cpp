// Engines take turns in the tiled prediction, which the inference engine runs
// once at a time in the process: an engine that asks while another predicts
// (a window's prediction thread, another embedder) waits and then gets the
// result it gets alone, and a stop ends a wait as it ends a run.
#include "AILayers/AILayers.h"
#include "engine/TiledPredictionTurn.h"
#include "tests/engine/bundle_models.h"
#include "tests/engine/hooked_creator.h"
#include "tests/engine/test_images.h"
#include "utils/settings_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

using engine_test::BundleModel;
using engine_test::Gate;
using engine_test::HookedCreator;
using engine_test::newPatternPhoto;

namespace {

constexpr float kR = 0.2f, kG = 0.1f, kB = -0.3f, kBias = 0.05f;

// The prediction an engine must hold for its photo: the linear network's
// value per pixel.
void expectOwnPrediction(const PhotoCreator& engine)
{
    ASSERT_TRUE(engine.processed.load()) << engine.errorText;
    ASSERT_NE(engine.prediction, nullptr);
    EXPECT_FALSE(engine.errorFlag) << engine.errorText;
    const image_template<float>& photo = engine.imageHandler.image;
    for (int64_t i = 0; i < photo.pixelCount(); ++i)
        ASSERT_NEAR(engine.prediction[i], engine_test::linearPrediction(photo.data + i * 3, kR, kG, kB, kBias), 1e-5f)
            << "pixel " << i;
}

// An embedder's engine that tells when its prediction is about to ask for
// the turn: it works out the network's factor just before.
class AskingCreator : public PhotoCreator {
public:
    AskingCreator() : PhotoCreator(false) {}
    Gate* nearTheTurn = nullptr;
    int CalcNetDownscaleK(int base) override
    {
        const int k = PhotoCreator::CalcNetDownscaleK(base);
        if (nearTheTurn)
            nearTheTurn->open();
        return k;
    }
};

class PredictionTurn : public ::testing::Test {
protected:
    void SetUp() override
    {
        setToReg("Corvalle Mirevo", "DISABLE_GPU", "1");
        ASSERT_TRUE(engine_test::loadNetworks(window, retouch.name(), faceSize.name()));
        ASSERT_TRUE(engine_test::loadNetworks(other, retouch.name(), faceSize.name()));
        ASSERT_TRUE(window.LoadTexture(newPatternPhoto(60, 40, 0), 60, 40, 3));
        ASSERT_TRUE(other.LoadTexture(newPatternPhoto(50, 30, 7), 50, 30, 3));
    }

    BundleModel retouch{"retouch", engine_test::linearRetouchModel(kR, kG, kB, kBias)};
    BundleModel faceSize{"facesize", engine_test::constantFaceSizeModel(0.3f)};
    HookedCreator window;
    AskingCreator other;
};

} // namespace

TEST_F(PredictionTurn, AnEngineAskingWhileAWindowPredictsWaitsAndGetsItsOwnResult)
{
    // The window's prediction thread holds its run inside the tiled
    // prediction, at its first tile.
    Gate reached, release;
    window.holdAtFirstTile(reached, release);
    window.StartNetProcessingInThread();
    ASSERT_TRUE(reached.wait());

    Gate nearTheTurn;
    other.nearTheTurn = &nearTheTurn;
    std::future<void> asked = std::async(std::launch::async, [&] { other.UpdateImage(false, nullptr, false); });
    ASSERT_TRUE(nearTheTurn.wait()) << "the other engine never came to the turn";
    release.open();
    window.StopNetProcessing();
    asked.get();

    expectOwnPrediction(window);
    expectOwnPrediction(other);
    EXPECT_EQ(window.percents(), (std::vector<float>{0.0f, 100.0f}));
}

TEST_F(PredictionTurn, AStopEndsAWaitForTheTurn)
{
    struct Case {
        EngineStatus stop;
        bool errorShown;
    };
    for (const Case c : {Case{EngineStatus::Aborted, false}, Case{EngineStatus::Closed, true}}) {
        SCOPED_TRACE(int(c.stop));
        other.status = EngineStatus::Running;
        other.errorFlag = false;
        std::future<void> asked;
        {
            const TiledPredictionTurn held([] { return false; });
            ASSERT_TRUE(held.taken());
            asked = std::async(std::launch::async, [&] { other.UpdateImage(false, nullptr, false); });
            other.status = c.stop;
            // A minute is only the bound of a broken test: the stop is seen
            // within one short wait.
            EXPECT_EQ(asked.wait_for(std::chrono::minutes(1)), std::future_status::ready)
                << "the stopped engine still waits for the turn";
        }
        asked.get();
        EXPECT_FALSE(other.processed.load());
        EXPECT_EQ(other.prediction, nullptr);
        EXPECT_EQ(other.errorFlag, c.errorShown);
        EXPECT_EQ(other.errorText.rfind("Failed to process image: ", 0), 0u) << other.errorText;
    }

    // Running again, it takes the free turn and predicts.
    other.status = EngineStatus::Running;
    other.errorFlag = false;
    other.UpdateImage(false, nullptr, false);
    expectOwnPrediction(other);
}

TEST(TiledPredictionTurnAlone, TheHoldingThreadIsNotMadeToWaitForItself)
{
    std::future<bool> elsewhere;
    {
        const TiledPredictionTurn outer([] { return false; });
        ASSERT_TRUE(outer.taken());
        const TiledPredictionTurn inner([] { return true; });
        EXPECT_TRUE(inner.taken()) << "the same thread holds it already";
        // Another thread that gives up at once does not get it meanwhile.
        elsewhere = std::async(std::launch::async, [] { return TiledPredictionTurn([] { return true; }).taken(); });
        EXPECT_FALSE(elsewhere.get());
    }
    // Released with the outer holder: another thread takes it.
    elsewhere = std::async(std::launch::async, [] { return TiledPredictionTurn([] { return false; }).taken(); });
    EXPECT_TRUE(elsewhere.get());
}
