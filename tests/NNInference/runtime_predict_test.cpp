// The runtime's predictions on the first PoCL device of this process: the
// checks before a run, one-, two- and three-input runs, the read-back, the
// override tables and the output query.
#include "NNInference/NNInference.h"

#include "NNInference/nn_error_log.h"
#include "tests/NNInference/runtime_test_support.h"
#include "tools/model_writer/model_writer.h"

#include <gtest/gtest.h>

using namespace runtime_testing;

namespace {

// Every image in this file is 16 × 16, so output sizes are kSide² × channels.
constexpr int kSide = 16;

class RuntimePredict : public ::testing::Test {
protected:
    void SetUp() override { captureMessages(); }
    // Turns injection off (position −1, none) so that no injected failure outlives its test.
    void TearDown() override { injectDeviceFailureForTests(-1, InjectedDeviceFailure::none); }

    void start(const std::string& model)
    {
        // The arguments are device 0, no logging and skip mask 0. The log is cleared afterwards so
        // checks see only what the test causes.
        ASSERT_TRUE(runtime.initialize(0, false, "testModel", 0)) << oclErrorLog.text();
        ASSERT_TRUE(runtime.loadModelFromMemory(model.data(), model.size())) << oclErrorLog.text();
        oclErrorLog.clear();
    }

    std::vector<float> output(const float* result, int channels) const
    {
        // The pointer is copied over kSide·kSide·channels floats; for 3 channels that is 768.
        return std::vector<float>(result, result + size_t(kSide) * kSide * channels);
    }

    NNInference runtime;
    const std::vector<float> image = rampImage(kSide, kSide, 3);
};

} // namespace

TEST_F(RuntimePredict, ChecksBeforeARun)
{
    start(reluModel());
    // Without allocate, the run refuses and reports once.
    EXPECT_EQ(runtime.predict(image.data(), kSide, kSide, 3, false), nullptr);
    EXPECT_EQ(sentMessages(), std::vector<std::string>{"predict before calculateImagesSizes"});

    ASSERT_TRUE(runtime.allocate(kSide, kSide, 3, false));
    captureMessages();
    EXPECT_EQ(runtime.predict(image.data(), kSide, kSide, 4, false), nullptr);
    // A null input also returns nullptr but adds no message; the list holds only the channel
    // report.
    EXPECT_EQ(runtime.predict(nullptr, kSide, kSide, 3, false), nullptr);
    EXPECT_EQ(sentMessages(), std::vector<std::string>{"NNInference predict error - input channel count mismatch"});
}

TEST_F(RuntimePredict, OneInputRunReturnsTheNetworksOwnOutput)
{
    start(reluModel());
    ASSERT_TRUE(runtime.allocate(kSide, kSide, 3, false));
    const float* result = runtime.predict(image.data(), kSide, kSide, 3, false);
    ASSERT_NE(result, nullptr) << oclErrorLog.text();
    // The result is the last image's host buffer itself, not a copy, so the next run overwrites
    // it.
    EXPECT_EQ(result, runtime.model.images.back()->hostData.data());
    EXPECT_EQ(output(result, 3), relu(image));
    EXPECT_TRUE(sentMessages().empty());

    // The output query: a view of the same samples for output 0, an empty
    // record for any index outside the output list.
    const image_template<float> view = runtime.model.getOutputBuffer2(runtime.queue.get(), 0);
    EXPECT_EQ(view.width, kSide);
    EXPECT_EQ(view.height, kSide);
    EXPECT_EQ(view.channels, 3);
    EXPECT_EQ(view.data, result);
    // The network has one output, so −1 and 1 both lie outside the list.
    for (int index : {-1, 1}) {
        const image_template<float> none = runtime.model.getOutputBuffer2(runtime.queue.get(), index);
        EXPECT_TRUE(none.data == nullptr && none.width == 0 && none.height == 0 && none.channels == 0) << index;
    }

    // A failed run hands out nothing, never the last output.
    injectDeviceFailureForTests(0, InjectedDeviceFailure::prediction);
    // Every layer is marked stale so the run cannot reuse the previous output.
    for (auto& layer : runtime.model.layers)
        layer->cacheValid = false;
    EXPECT_EQ(runtime.predict(image.data(), kSide, kSide, 3, false), nullptr);
    ASSERT_EQ(sentMessages().size(), 1u);
    EXPECT_EQ(sentMessages()[0].rfind("Processing failed: ", 0), 0u);
    EXPECT_NE(sentMessages()[0].find("Injected failure of device 0 for testing"), std::string::npos);
}

TEST_F(RuntimePredict, OutputQueryOfAnUnsizedNetworkIsEmpty)
{
    start(reluModel());
    const image_template<float> view = runtime.model.getOutputBuffer2(runtime.queue.get(), 0);
    EXPECT_EQ(view.data, nullptr);
    EXPECT_EQ(view.width, 0);
}

TEST_F(RuntimePredict, OverrideTablesOutsideTheNetwork)
{
    start(reluModel());
    ASSERT_TRUE(runtime.allocate(kSide, kSide, 3, false));

    // Argument tables pass over layers beyond the network.
    runtime.layerFloatArguments[5 * 16 + 1] = 2.0f;
    // The keys follow the layer-times-16 form, as 5 * 16 + 1 shows. Layers 5 and 9 and key −100
    // match none of the two layers, and the run still succeeds.
    runtime.layerIntArguments[9 * 16] = 1;
    runtime.layerFloatArguments[-100] = 1.0f;
    ASSERT_NE(runtime.predict(image.data(), kSide, kSide, 3, false), nullptr) << oclErrorLog.text();

    // A disabled-layer entry beyond the network fails the run.
    captureMessages();
    // Layer 7 does not exist; unlike the argument tables, this fails the whole run with the
    // generic exception message.
    runtime.disabledLayers[7] = true;
    EXPECT_EQ(runtime.predict(image.data(), kSide, kSide, 3, false), nullptr);
    EXPECT_EQ(sentMessages(), std::vector<std::string>{"OpenCL Predict Exception!"});
    // Cleared so the next failure comes from the input slot alone.
    runtime.disabledLayers.clear();

    // So does an input slot beyond the ten.
    captureMessages();
    // Layer 1, slot 12, lies past the ten input slots.
    runtime.layerInputs[1 * 16 + 12] = 0;
    EXPECT_EQ(runtime.predict(image.data(), kSide, kSide, 3, false), nullptr);
    EXPECT_EQ(sentMessages(), std::vector<std::string>{"OpenCL Predict Exception!"});
}

TEST_F(RuntimePredict, TwoAndThreeInputRuns)
{
    model_writer::ModelWriter two(5);
    two.inputCount(2);
    const int a = two.input(3);
    const int b = two.input(3);
    two.outputs({two.binary("add", a, b)});
    start(two.bytes());

    image_template<float> first;
    first.width = kSide;
    first.height = kSide;
    first.channels = 3;
    // const_cast only to fit the view's non-const pointer.
    first.data = const_cast<float*>(image.data());
    const std::vector<float> second = relu(image);

    // Two-input runs share the sizing check and its message.
    EXPECT_EQ(runtime.predict2Inputs(first, second.data(), false), nullptr);
    EXPECT_EQ(sentMessages(), std::vector<std::string>{"predict before calculateImagesSizes"});
    ASSERT_TRUE(runtime.allocate(kSide, kSide, 3, false)) << oclErrorLog.text();
    // A null second input returns nullptr.
    EXPECT_EQ(runtime.predict2Inputs(first, nullptr, false), nullptr);
    const float* sum = runtime.predict2Inputs(first, second.data(), false);
    ASSERT_NE(sum, nullptr) << oclErrorLog.text();
    for (size_t i = 0; i < image.size(); ++i)
        ASSERT_FLOAT_EQ(sum[i], image[i] + second[i]) << i;

    // The context is released before start initializes the same object again for the next model.
    runtime.freeOpenCL();
    model_writer::ModelWriter three(5);
    three.inputCount(3);
    const int x = three.input(3);
    const int y = three.input(3);
    const int z = three.input(3);
    three.outputs({three.concat({x, y, z})});
    start(three.bytes());
    ASSERT_TRUE(runtime.allocateDifferentSizes({{kSide, kSide, 3}, {kSide, kSide, 3}, {kSide, kSide, 3}}, true))
        << oclErrorLog.text();
    image_template<float> secondView = first;
    secondView.data = const_cast<float*>(second.data());
    image_template<float> missing = first;
    missing.data = nullptr;
    // A null third input returns nullptr.
    EXPECT_EQ(runtime.predict3Inputs(first, secondView, missing, false), nullptr);
    const float* joined = runtime.predict3Inputs(first, secondView, first, false);
    ASSERT_NE(joined, nullptr) << oclErrorLog.text();
    // The concat interleaves per pixel, with 9 channels each: x in 0–2, y in 3–5 and z in 6–8. For
    // pixel 1, joined[9..11] equals image[3..5].
    for (size_t pixel = 0; pixel < size_t(kSide) * kSide; ++pixel) {
        for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(joined[pixel * 9 + c], image[pixel * 3 + c]);
            ASSERT_EQ(joined[pixel * 9 + 3 + c], second[pixel * 3 + c]);
            ASSERT_EQ(joined[pixel * 9 + 6 + c], image[pixel * 3 + c]);
        }
    }
}
