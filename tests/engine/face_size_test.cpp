// The face-size estimate through the bundle's (test) network: the class and
// factor it gives, one estimate per engine, the "faceSize" switch, and an
// error text that is judged by the output and never overwrites another.
#include "AILayers/AILayers.h"
#include "product/PhotoCreator.h"
#include "tests/engine/bundle_models.h"
#include "utils/settings_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using engine_test::BundleModel;

namespace {

const char* const kSection = "Corvalle Mirevo";

// A host buffer of width x height RGB floats (plus the spare pixel).
float* newPhoto(int width, int height)
{
    const size_t samples = (size_t(width) * height + 1) * 3;
    float* photo = new float[samples];
    for (size_t i = 0; i < samples; ++i)
        photo[i] = float(i % 97) / 96.0f;
    return photo;
}

class FaceSize : public ::testing::Test {
protected:
    void SetUp() override
    {
        setToReg(kSection, "DISABLE_GPU", "1");
        setToReg(kSection, "faceSize", "1");
        ASSERT_TRUE(retouch.written());
    }

    // An engine on a face-size network that answers `estimate`, with the
    // resolution choice bound to automatic.
    std::unique_ptr<PhotoCreator> engineEstimating(float estimate)
    {
        faceSize = std::make_unique<BundleModel>("facesize", engine_test::constantFaceSizeModel(estimate));
        auto engine = std::make_unique<PhotoCreator>(false);
        EXPECT_TRUE(engine_test::loadNetworks(*engine, retouch.name(), faceSize->name()));
        engine->SetResolution(automatic);
        return engine;
    }

    int automatic = 0;
    BundleModel retouch{"retouch", engine_test::linearRetouchModel(1.0f, 0.0f, 0.0f, 0.0f)};
    std::unique_ptr<BundleModel> faceSize;
};

} // namespace

TEST_F(FaceSize, TheEstimatePicksTheClassAndTheFactor)
{
    struct Case {
        float estimate;
        int k;
    };
    // At "scaleFactor" 400 a 1250 x 1250 photo gives 5, 2 and 1 for the
    // three classes, as a 5000 x 5000 photo does at 100.
    const Case cases[] = {{0.3f, 5}, {0.2f, 2}, {0.05f, 1}, {0.0005f, 5}};
    for (const Case& c : cases) {
        auto engine = engineEstimating(c.estimate);
        engine->scaleFactor = 400.0f;
        ASSERT_TRUE(engine->LoadTexture(newPhoto(1250, 1250), 1250, 1250, 3));
        EXPECT_FLOAT_EQ(engine->faceSizeEstimate, c.estimate);
        EXPECT_TRUE(engine->faceSizeEstimated);
        EXPECT_EQ(engine->netDownscaleK, c.k) << c.estimate;
        EXPECT_FALSE(engine->errorFlag) << engine->errorText;
    }
}

TEST_F(FaceSize, OneEstimatePerEngine)
{
    auto engine = engineEstimating(0.2f);
    ASSERT_TRUE(engine->LoadTexture(newPhoto(40, 30), 40, 30, 3));
    EXPECT_FLOAT_EQ(engine->faceSizeEstimate, 0.2f);

    // Without its network a second run would fail loudly; none is made.
    engine->ClearImageData();
    engine->aiLayers[1]->deallocateModel();
    ASSERT_TRUE(engine->LoadTexture(newPhoto(40, 30), 40, 30, 3));
    EXPECT_EQ(engine->faceSizeEstimate, -1.0f);
    EXPECT_FALSE(engine->errorFlag) << engine->errorText;
    EXPECT_TRUE(engine->errorText.empty());
}

TEST_F(FaceSize, SwitchedOffTheNetworkRunsOnceAndItsAnswerIsNotUsed)
{
    setToReg(kSection, "faceSize", "0");
    auto engine = engineEstimating(0.2f);
    ASSERT_TRUE(engine->LoadTexture(newPhoto(40, 30), 40, 30, 3));
    EXPECT_EQ(engine->faceSizeEstimate, 0.0f);
    EXPECT_TRUE(engine->faceSizeEstimated);
    engine->ClearImageData();
    ASSERT_TRUE(engine->LoadTexture(newPhoto(40, 30), 40, 30, 3));
    EXPECT_EQ(engine->faceSizeEstimate, 0.0f);
}

TEST_F(FaceSize, AReportInTheLogDoesNotSpoilAGoodEstimateNorReplaceAPendingError)
{
    auto engine = engineEstimating(0.3f);
    engine->errorText = "Interface OpenCL Error: no device";
    engine->errorFlag = true;
    // A harmless report waiting in the facade's collected text.
    engine->aiLayers[1]->errorText = "a device was skipped";
    ASSERT_TRUE(engine->LoadTexture(newPhoto(40, 30), 40, 30, 3));
    EXPECT_FLOAT_EQ(engine->faceSizeEstimate, 0.3f);
    EXPECT_EQ(engine->errorText, "Interface OpenCL Error: no device");
}

TEST_F(FaceSize, AFailedEstimateIsAddedAfterAPendingError)
{
    struct Case {
        EngineStatus status;
        bool flagRaised;
    };
    const Case cases[] = {{EngineStatus::Running, true}, {EngineStatus::Aborted, false},
                          {EngineStatus::Reloading, false}};
    for (const Case& c : cases) {
        auto engine = engineEstimating(0.3f);
        engine->aiLayers[1]->deallocateModel();
        engine->errorText = "Interface OpenCL Error: no device";
        engine->status = c.status;
        ASSERT_TRUE(engine->LoadTexture(newPhoto(40, 30), 40, 30, 3));
        EXPECT_EQ(engine->faceSizeEstimate, -1.0f);
        EXPECT_FALSE(engine->faceSizeEstimated);
        const std::string expectedStart = "Interface OpenCL Error: no device\nFailed to process image for face size\n";
        EXPECT_EQ(engine->errorText.rfind(expectedStart, 0), 0u) << engine->errorText;
        EXPECT_EQ(engine->errorText.back(), '\n');
        EXPECT_EQ(engine->errorFlag, c.flagRaised) << int(c.status);
    }
}
