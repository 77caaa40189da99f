// The retouch network inside UpdateImage: the tiled prediction's output is
// the per-pixel prediction the blend uses, a network of another output shape
// is refused, and the GPU preview draws the same blend, falling through to
// the CPU path in the same call when it fails on the prediction thread.
#include "AILayers/AILayers.h"
#include "tests/engine/bundle_models.h"
#include "tests/engine/hooked_creator.h"
#include "tests/engine/test_images.h"
#include "tests/product/soft_light_reference.h"
#include "tests/support/memory_texture_store.h"
#include "tests/support/test_support.h"
#include "utils/settings_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using engine_test::BundleModel;
using engine_test::HookedCreator;
using testing_support::MemoryTextureStore;
using testing_support::ScopedEnv;

namespace {

const char* const kSection = "Corvalle Mirevo";
int fakeDevice = 0;

// Weights of the test network: prediction = 0.3 R - 0.2 G + 0.1 B - 0.05.
constexpr float kR = 0.3f, kG = -0.2f, kB = 0.1f, kBias = -0.05f;

struct Photo {
    int w, h;
    std::vector<float> rgb;
    Photo(int width, int height) : w(width), h(height), rgb(size_t(width) * height * 3)
    {
        for (size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = 0.05f + 0.9f * float((i * 13) % 41) / 40.0f;
    }
    // A host buffer holding the photo, as the hosts hand it over.
    float* hostCopy() const { return engine_test::newHostPhoto(rgb); }
};

std::vector<float> blendReference(const Photo& photo, const float* prediction, const unsigned char* mask,
                                  float strength, float warmth)
{
    std::vector<float> out(photo.rgb.size());
    for (int i = 0; i < photo.w * photo.h; ++i) {
        reference::blendPixel(&photo.rgb[size_t(i) * 3], reference::effect(mask[i], strength, prediction[i]),
                              warmth + 1.0f, &out[size_t(i) * 3]);
        for (int c = 0; c < 3; ++c)
            out[size_t(i) * 3 + c] = reference::clampToUnit(out[size_t(i) * 3 + c]);
    }
    return out;
}

// The linear retouch network and a face-size network answering 0.3, in the
// test bundle for one test.
struct LinearNetworks {
    BundleModel retouch{"retouch", engine_test::linearRetouchModel(kR, kG, kB, kBias)};
    BundleModel faceSize{"facesize", engine_test::constantFaceSizeModel(0.3f)};

    // Loads both into `engine`, then hands it a copy of `photo`.
    bool load(PhotoCreator& engine, const Photo& photo) const
    {
        return engine_test::loadNetworks(engine, retouch.name(), faceSize.name()) &&
               engine.LoadTexture(photo.hostCopy(), photo.w, photo.h, 3);
    }
};

std::vector<float> progressSeen;
void recordProgress(void*, float percent)
{
    progressSeen.push_back(percent);
}

} // namespace

TEST(RetouchPrediction, TheNetworksOutputIsThePredictionAtThePhotosSize)
{
    setToReg(kSection, "DISABLE_GPU", "1");
    const LinearNetworks networks;
    PhotoCreator engine(false);
    // Wider than one tile's core: two columns of tiles.
    const Photo photo(700, 500);
    ASSERT_TRUE(networks.load(engine, photo));
    float strength = 1.6f;
    float warmth = 0.3f;
    engine.SetAlpha(strength);
    engine.SetSecondAlpha(warmth);

    progressSeen.clear();
    const uint64_t results = engine.completedResults.load();
    engine.UpdateImage(false, &recordProgress, false);

    ASSERT_NE(engine.prediction, nullptr) << engine.errorText;
    EXPECT_EQ(engine.aiLayers[0]->predictionImage.shape(), "(700, 500, 1)");
    for (int i = 0; i < photo.w * photo.h; ++i)
        ASSERT_NEAR(engine.prediction[i], engine_test::linearPrediction(&photo.rgb[size_t(i) * 3], kR, kG, kB, kBias),
                    1e-5f)
            << "pixel " << i;
    const std::vector<float> expected = blendReference(photo, engine.prediction, engine.mask.get(), strength, warmth);
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(engine.resultImage.data[i], expected[i], 1e-6f) << i;
    EXPECT_EQ(engine.completedResults.load(), results + 1);
    EXPECT_TRUE(engine.processed.load());
    EXPECT_EQ(progressSeen, (std::vector<float>{0.0f, 50.0f, 100.0f})) << "two tiles, then 100";
    EXPECT_EQ(engine.progress.load(), 1.0f);
    EXPECT_FALSE(engine.errorFlag) << engine.errorText;
}

TEST(RetouchPrediction, ANetworkOfAnotherOutputShapeIsRefused)
{
    setToReg(kSection, "DISABLE_GPU", "1");
    BundleModel retouch("threechannels", engine_test::retouchModelWithChannels(3));
    BundleModel faceSize("facesize", engine_test::constantFaceSizeModel(0.3f));
    PhotoCreator engine(false);
    ASSERT_TRUE(engine_test::loadNetworks(engine, retouch.name(), faceSize.name()));
    const Photo photo(40, 30);
    ASSERT_TRUE(engine.LoadTexture(photo.hostCopy(), photo.w, photo.h, 3));
    const uint64_t results = engine.completedResults.load();
    engine.UpdateImage(false, nullptr, false);

    EXPECT_EQ(engine.prediction, nullptr);
    EXPECT_FALSE(engine.processed.load());
    EXPECT_EQ(engine.completedResults.load(), results);
    EXPECT_TRUE(engine.errorFlag);
    EXPECT_EQ(engine.errorText.rfind("Failed to process image: ", 0), 0u);
    EXPECT_NE(engine.errorText.find("(40, 30, 3)"), std::string::npos) << engine.errorText;
}

TEST(RetouchPrediction, TheGpuPreviewDrawsTheBlendAndFallsThroughToTheCpuWhenItFails)
{
    // The preview kernels reach PoCL's CPU device through the test override.
    ScopedEnv deviceType("CORVALLE_PREVIEW_DEVICE_TYPE", "cpu");
    setToReg(kSection, "DISABLE_GPU", "0");
    MemoryTextureStore::reset();
    const LinearNetworks networks;
    HookedCreator engine;
    const Photo photo(40, 30);
    ASSERT_TRUE(networks.load(engine, photo));
    ASSERT_TRUE(engine.openCLKernel->isEnableGPU());
    engine.metalDevice = &fakeDevice;
    for (int i = 0; i < photo.w * photo.h; ++i)
        engine.mask[i] = uint8_t((i * 29) % 256);
    float strength = 1.2f;
    float warmth = 0.4f;
    engine.SetAlpha(strength);
    engine.SetSecondAlpha(warmth);

    engine.StartNetProcessingInThread();
    engine.StopNetProcessing();
    ASSERT_TRUE(engine.processed.load()) << engine.errorText;
    const std::vector<float> expected = blendReference(photo, engine.prediction, engine.mask.get(), strength, warmth);
    // The GPU wrote only the display (at the photo's size here).
    for (int i = 0; i < photo.w * photo.h; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(engine.displayImage.data[i * 4 + c], expected[size_t(i) * 3 + c], 2e-5f) << i;
    EXPECT_FALSE(engine.errorFlag) << engine.errorText;

    // The next run computes its prediction and result, then the kernels'
    // display image is swapped for one that the preview's read-back refuses.
    size_t texturesBeforePreview = 0;
    engine.beforeRun = [&](HookedCreator& self) {
        self.PhotoCreator::UpdateImage(false, nullptr, true);
        std::vector<float> input(size_t(photo.w) * photo.h * 4, 0.5f);
        std::vector<float> tiny(4, 0.0f);
        self.openCLKernel->SetupBuffersOpenCL(input.data(), tiny.data(), photo.w, photo.h, 1, 1);
        std::fill(self.displayImage.data, self.displayImage.data + 4 * photo.w * photo.h, -1.0f);
        texturesBeforePreview = MemoryTextureStore::createdCount();
    };
    engine.StartNetProcessingInThread();
    engine.StopNetProcessing();

    // The same call drew the preview on the CPU and made its texture.
    EXPECT_EQ(MemoryTextureStore::createdCount(), texturesBeforePreview + 1);
    for (int i = 0; i < photo.w * photo.h; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(engine.displayImage.data[i * 4 + c], expected[size_t(i) * 3 + c], 1e-6f) << i;
    EXPECT_FALSE(engine.openCLKernel->isEnableGPU());
    std::string disable, gpuError;
    getFromPlist(std::string(kSection) + "_DISABLE_GPU", disable);
    getFromPlist(std::string(kSection) + "_GPU_ERROR", gpuError);
    EXPECT_EQ(disable, "1");
    EXPECT_FALSE(gpuError.empty());
    EXPECT_TRUE(engine.errorFlag);
    EXPECT_EQ(engine.errorText, "Interface OpenCL Error: " + gpuError);
}

TEST(RetouchPrediction, AnExceptionInsideThePredictionEndsInUpdateImageItself)
{
    // Not a standard exception, so the tiled prediction does not take it:
    // thrown from inside it (through the progress callback), it is
    // UpdateImage's own handler that must end the run.
    setToReg(kSection, "DISABLE_GPU", "1");
    const LinearNetworks networks;
    HookedCreator engine;
    const Photo photo(40, 30);
    ASSERT_TRUE(networks.load(engine, photo));

    // On the host's thread (the final output): nothing escapes the call.
    const ProgressCallback throwing = [](void*, float) { throw 7; };
    engine.UpdateImage(false, throwing, false);
    EXPECT_EQ(engine.status.load(), EngineStatus::Failed);
    EXPECT_TRUE(engine.errorFlag);
    EXPECT_EQ(engine.errorText, "Exception in processing image: no reason was given");
    EXPECT_FALSE(engine.processed.load());

    // On the prediction thread: the same handler, not the thread's own.
    engine.status = EngineStatus::Running;
    engine.errorFlag = false;
    engine.errorText.clear();
    engine.onTile = [](float) { throw 7; };
    engine.StartNetProcessingInThread();
    engine.StopNetProcessing();
    EXPECT_EQ(engine.status.load(), EngineStatus::Failed);
    EXPECT_TRUE(engine.errorFlag);
    EXPECT_EQ(engine.errorText, "Exception in processing image: no reason was given");
    EXPECT_EQ(engine.pendingPredictions.load(), 0);
}
