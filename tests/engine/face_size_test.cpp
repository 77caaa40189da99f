// The face-size estimate through the bundle's (test) networks: the class and
// factor it gives, the photo the network sees, one estimate per photo, the
// "faceSize" switch, and an error text that is judged by the output and
// never overwrites another.
#include "AILayers/AILayers.h"
#include "NNInference/NNInference.h"
#include "engine/DisplayImage.h"
#include "product/PhotoCreator.h"
#include "tests/engine/bundle_models.h"
#include "tests/engine/test_images.h"
#include "utils/settings_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using engine_test::BundleModel;
using engine_test::newPatternPhoto;

namespace {

const char* const kSection = "Corvalle Mirevo";

class FaceSize : public ::testing::Test {
protected:
    void SetUp() override
    {
        setToReg(kSection, "DISABLE_GPU", "1");
        setToReg(kSection, "faceSize", "1");
        ASSERT_TRUE(retouch.written());
    }
    void TearDown() override { injectDeviceFailureForTests(-1, InjectedDeviceFailure::none); }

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
        ASSERT_TRUE(engine->LoadTexture(newPatternPhoto(1250, 1250), 1250, 1250, 3));
        EXPECT_FLOAT_EQ(engine->faceSizeEstimate, c.estimate);
        EXPECT_TRUE(engine->faceSizeEstimated);
        EXPECT_EQ(engine->netDownscaleK, c.k) << c.estimate;
        EXPECT_FALSE(engine->errorFlag) << engine->errorText;
    }
}

TEST_F(FaceSize, TheNetworkSeesThePhotoBoxAveragedTo256)
{
    faceSize = std::make_unique<BundleModel>("meanred", engine_test::meanRedFaceSizeModel());
    auto engine = std::make_unique<PhotoCreator>(false);
    ASSERT_TRUE(engine_test::loadNetworks(*engine, retouch.name(), faceSize->name()));
    engine->SetResolution(automatic);

    // Red rises along a row, so only the 256 x 256 box averages of this very
    // photo give the network's mean.
    const int width = 300, height = 200;
    std::vector<float> rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* pixel = &rgb[(size_t(y) * width + x) * 3];
            pixel[0] = 0.4f * float(x * x) / float(width * width) + 0.05f * float(y % 7);
            pixel[1] = 0.9f;
            pixel[2] = 0.1f;
        }
    std::vector<float> boxes(256 * 256 * 3);
    boxAverageRGB(rgb.data(), width, height, boxes.data(), 256, 256, 3);
    double meanRed = 0.0;
    for (size_t i = 0; i < boxes.size(); i += 3)
        meanRed += boxes[i];
    meanRed /= 256.0 * 256.0;

    ASSERT_TRUE(engine->LoadTexture(engine_test::newHostPhoto(rgb), width, height, 3));
    EXPECT_NEAR(engine->faceSizeEstimate, meanRed, 1e-5) << engine->errorText;
    EXPECT_GT(meanRed, 0.15);
}

TEST_F(FaceSize, EveryPhotoGetsItsOwnEstimate)
{
    faceSize = std::make_unique<BundleModel>("meanred", engine_test::meanRedFaceSizeModel());
    auto engine = std::make_unique<PhotoCreator>(false);
    ASSERT_TRUE(engine_test::loadNetworks(*engine, retouch.name(), faceSize->name()));
    engine->SetResolution(automatic);

    const auto photoOfRed = [](float red) {
        float* photo = new float[(40 * 30 + 1) * 3]();
        for (int i = 0; i < 40 * 30; ++i)
            photo[i * 3] = red;
        return photo;
    };
    // Each photo is judged on its own, also the second and the third.
    for (const float red : {0.3f, 0.2f, 0.05f, 0.3f}) {
        engine->ClearImageData();
        ASSERT_TRUE(engine->LoadTexture(photoOfRed(red), 40, 30, 3));
        EXPECT_NEAR(engine->faceSizeEstimate, red, 1e-3) << red;
        EXPECT_TRUE(engine->faceSizeEstimated);
        EXPECT_FALSE(engine->errorFlag) << engine->errorText;
    }

    // A photo without its network fails loudly instead of passing for a
    // close-up.
    engine->ClearImageData();
    engine->aiLayers[1]->deallocateModel();
    ASSERT_TRUE(engine->LoadTexture(photoOfRed(0.2f), 40, 30, 3));
    EXPECT_EQ(engine->faceSizeEstimate, -1.0f);
    EXPECT_FALSE(engine->faceSizeEstimated);
    EXPECT_TRUE(engine->errorFlag);
}

TEST_F(FaceSize, TheSamePhotoTwiceGivesTheSameResult)
{
    // A 2000 x 2000 photo is at k = 1 as a half-length portrait (red 0.2) and
    // at k = 2 as a close-up: a later photo taken for a close-up would differ.
    faceSize = std::make_unique<BundleModel>("meanred", engine_test::meanRedFaceSizeModel());
    auto engine = std::make_unique<PhotoCreator>(false);
    ASSERT_TRUE(engine_test::loadNetworks(*engine, retouch.name(), faceSize->name()));
    engine->SetResolution(automatic);
    const int side = 2000;
    std::vector<float> rgb(size_t(side) * side * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = 0.15f + 0.1f * float((i / 3) % 101) / 100.0f;
        rgb[i + 1] = 0.5f;
        rgb[i + 2] = 0.4f;
    }

    std::vector<float> results[2];
    for (std::vector<float>& result : results) {
        engine->ClearImageData();
        ASSERT_TRUE(engine->LoadTexture(engine_test::newHostPhoto(rgb), side, side, 3));
        EXPECT_EQ(engine->netDownscaleK, 1);
        engine->UpdateImage(false, nullptr, false);
        ASSERT_TRUE(engine->processed.load()) << engine->errorText;
        result.assign(engine->resultImage.data, engine->resultImage.data + rgb.size());
    }
    EXPECT_TRUE(results[0] == results[1]);
}

TEST_F(FaceSize, SwitchedOffTheNetworkStillRunsAndItsAnswerIsNotUsed)
{
    setToReg(kSection, "faceSize", "0");
    auto engine = engineEstimating(0.2f);
    ASSERT_TRUE(engine->LoadTexture(newPatternPhoto(40, 30), 40, 30, 3));
    EXPECT_EQ(engine->faceSizeEstimate, 0.0f);
    EXPECT_TRUE(engine->faceSizeEstimated);
    engine->ClearImageData();
    ASSERT_TRUE(engine->LoadTexture(newPatternPhoto(40, 30), 40, 30, 3));
    EXPECT_EQ(engine->faceSizeEstimate, 0.0f);
    EXPECT_TRUE(engine->faceSizeEstimated);
}

TEST_F(FaceSize, AReportInTheLogDoesNotSpoilAGoodEstimateNorReplaceAPendingError)
{
    auto engine = engineEstimating(0.3f);
    engine->errorText = "Interface OpenCL Error: no device";
    engine->errorFlag = true;
    // A harmless report waiting in the facade's collected text.
    engine->aiLayers[1]->errorText = "a device was skipped";
    ASSERT_TRUE(engine->LoadTexture(newPatternPhoto(40, 30), 40, 30, 3));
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
        // The only device fails the prediction, and there is no other.
        injectDeviceFailureForTests(0, InjectedDeviceFailure::prediction);
        engine->errorText = "Interface OpenCL Error: no device";
        engine->status = c.status;
        ASSERT_TRUE(engine->LoadTexture(newPatternPhoto(40, 30), 40, 30, 3));
        EXPECT_EQ(engine->faceSizeEstimate, -1.0f);
        EXPECT_FALSE(engine->faceSizeEstimated);
        const std::string expectedStart = "Interface OpenCL Error: no device\nFailed to process image for face size\n";
        EXPECT_EQ(engine->errorText.rfind(expectedStart, 0), 0u) << engine->errorText;
        EXPECT_EQ(engine->errorText.back(), '\n');
        EXPECT_EQ(engine->errorFlag, c.flagRaised) << int(c.status);
    }
}

// A face-size network that could not be read has had its toast: the photo
// is taken without an estimate, with no error about the devices.
TEST_F(FaceSize, WithoutItsNetworkThePhotoIsTakenWithoutAnEstimateOrAnError)
{
    auto engine = std::make_unique<PhotoCreator>(false);
    engine_test::loadNetworks(*engine, retouch.name(), "no_such_face_size_network");
    engine->SetResolution(automatic);
    ASSERT_TRUE(engine->LoadTexture(newPatternPhoto(40, 30), 40, 30, 3));
    EXPECT_EQ(engine->faceSizeEstimate, -1.0f);
    EXPECT_FALSE(engine->errorFlag) << engine->errorText;
    EXPECT_EQ(engine->errorText.find("face size"), std::string::npos) << engine->errorText;
}
