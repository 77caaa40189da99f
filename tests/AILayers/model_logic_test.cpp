// The OpenCL back-end on the first PoCL device of this process: loading from
// a kept copy, the predictions, unloading, the single pass with its copy, the
// output size, the messages and a stored skip mask that is not a number.
#include "AILayers/ModelLogicOpenCL.h"

#include "NNInference/nn_error_log.h"
#include "tests/NNInference/child_check.h"
#include "tests/NNInference/runtime_test_support.h"
#include "tests/support/test_support.h"
#include "tools/model_writer/model_writer.h"
#include "utils/debug_log.h"
#include "utils/settings_store.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace runtime_testing;
using testing_support::runInChild;

namespace {

constexpr unsigned kSide = 16;

class ModelLogicTest : public ::testing::Test {
protected:
    // Both message sources are emptied, so getErrorText in each test sees only that test's
    // messages.
    void SetUp() override
    {
        modelLogicErrorMessage.take();
        oclErrorLog.clear();
    }
    // Clears any injected failure (index -1, none), so a failing test cannot leave later tests
    // failing on device 0.
    void TearDown() override { injectDeviceFailureForTests(-1, InjectedDeviceFailure::none); }

    // Loads `model` from a buffer that is freed before initModel returns to
    // the test, as an editor that replaces its bytes would.
    static bool loadFromTemporaryBytes(ModelLogicOpenCL& logic, const std::string& model)
    {
        // The predictions that follow succeed after this buffer is gone. That shows the logic
        // reads from its own kept copy and not from these bytes.
        auto bytes = std::make_unique<char[]>(model.size());
        std::copy(model.begin(), model.end(), bytes.get());
        return logic.initModel(bytes.get(), unsigned(model.size()), "", "");
    }

    // A 16 x 16 three-channel ramp, matching the kSide, kSide, 3 passed to every prediction.
    const std::vector<float> image = rampImage(kSide, kSide, 3);
};

// Carries timestamp 19000, which getModelTimestamp must report. Its one max-pool layer halves a 16
// x 16 input to 8 x 8, which the single-pass test relies on.
std::string stridedModel()
{
    model_writer::ModelWriter w(5);
    w.timestamp(19000);
    const int in = w.input(3);
    w.outputs({w.maxPool(in, 2, 2)});
    return w.bytes();
}

} // namespace

TEST_F(ModelLogicTest, LoadsAndPredictsWithTheNetworkQueries)
{
    ModelLogicOpenCL logic(0, "testModel");
    // Constructing the logic installs collectErrorMessage as the global error callback.
    EXPECT_EQ(errorCallback.load(), &collectErrorMessage);
    EXPECT_FALSE(logic.isLoaded());
    EXPECT_EQ(logic.getInputChannelCount(), 3);
    EXPECT_EQ(logic.getModelTimestamp(), 0u);

    ASSERT_TRUE(loadFromTemporaryBytes(logic, reluModel())) << logic.getErrorText();
    EXPECT_TRUE(logic.isLoaded());
    EXPECT_EQ(logic.modelSize, reluModel().size());
    // The model RAM stays 0 after loading and becomes nonzero only after the first prediction.
    EXPECT_EQ(logic.getModelRAM(), 0u) << "loaded, not sized";

    int channels = -1;
    const float* result = logic.runModel(image.data(), kSide, kSide, 3, &channels);
    ASSERT_NE(result, nullptr) << logic.getErrorText();
    EXPECT_EQ(channels, 3);
    EXPECT_EQ(std::vector<float>(result, result + image.size()), relu(image));
    EXPECT_EQ(logic.getLastOutputSize().width, int(kSide));
    EXPECT_EQ(logic.getLastOutputSize().channels, 3);
    EXPECT_GT(logic.getModelRAM(), 0u);
    EXPECT_EQ(logic.deviceIndex, 0);

    image_template<float> output;
    EXPECT_TRUE(logic.getModelOutput(output, 0));
    // Output 0 is the same buffer that runModel returned, not a copy. This network has no output
    // 1.
    EXPECT_EQ(output.data, result);
    EXPECT_FALSE(logic.getModelOutput(output, 1));

    bool done = false;
    EXPECT_NE(logic.runModelAsync(image.data(), kSide, kSide, 3, &channels, done), nullptr);
    EXPECT_TRUE(done);

    int count = -1;
    // The count is set to the inference's device count, and the text equals the inference's own
    // engine information.
    EXPECT_EQ(logic.getNNEngineInformation("product", &count), logic.inference.getNNEngineInformation(nullptr));
    EXPECT_EQ(count, logic.inference.deviceCount);

    // Unloading keeps the device and the loaded flag.
    logic.deallocate();
    EXPECT_TRUE(logic.isLoaded());
    EXPECT_TRUE(logic.inference.initialized);
    EXPECT_EQ(logic.inference.model.layerCount, 0);
    EXPECT_EQ(logic.getModelRAM(), 0u);
    EXPECT_EQ(logic.getInputChannelCount(), 3);
}

TEST_F(ModelLogicTest, SinglePassCopiesNoMoreThanTheNetworkGave)
{
    ModelLogicOpenCL logic(0, "testModel");
    int channels = -1;
    // With nothing loaded, this form returns null and reports 0 channels.
    EXPECT_EQ(logic.runModel(image.data(), kSide, kSide, 3, &channels, false, 1.0f), nullptr) << "nothing loaded";
    EXPECT_EQ(channels, 0);

    ASSERT_TRUE(loadFromTemporaryBytes(logic, stridedModel()));
    EXPECT_EQ(logic.getModelTimestamp(), 19000u);
    // This form returns an array that the caller owns, so it is held in a unique_ptr. It is sized
    // for the 16 x 16 x 3 = 768 input samples, although the network gives only 8 x 8 x 3 = 192.
    std::unique_ptr<float[]> copy(logic.runModel(image.data(), kSide, kSide, 3, &channels, false, 1.0f));
    ASSERT_NE(copy, nullptr) << logic.getErrorText();
    EXPECT_EQ(channels, 3);
    // The network halves the size: the caller learns it and the copy's tail
    // beyond the network's output is 0.
    const image_sizes size = logic.getLastOutputSize();
    EXPECT_EQ(size.width, int(kSide / 2));
    EXPECT_EQ(size.height, int(kSide / 2));
    EXPECT_EQ(size.channels, 3);
    // The network's own result is the host data of the model's last image. The copy must match its
    // first 192 samples, and samples 192 to 767 must be 0.
    const float* network = logic.inference.model.images.back()->hostData.data();
    const size_t produced = size_t(size.width) * size.height * 3;
    EXPECT_NE(copy.get(), network);
    EXPECT_TRUE(std::equal(copy.get(), copy.get() + produced, network));
    for (size_t i = produced; i < size_t(kSide) * kSide * 3; ++i)
        ASSERT_EQ(copy[i], 0.0f) << i;
}

TEST_F(ModelLogicTest, ErrorTextJoinsCollectedMessagesAndTheErrorLog)
{
    ModelLogicOpenCL logic(0, "testModel");
    modelLogicErrorMessage.take();
    oclErrorLog.clear();
    collectErrorMessage("collected\n");
    // A message ending in a line feed gains its extra line feed here as well.
    EXPECT_EQ(logic.getErrorText(), "collected\n\n") << "no error log: no line feed added";

    collectErrorMessage("collected");
    oclErrorLog.append("logged\n");
    // "collected" has no line feed of its own, so one is placed between it and "logged\n".
    EXPECT_EQ(logic.getErrorText(), "collected\nlogged\n");
    EXPECT_EQ(logic.getErrorText(), "") << "both emptied";
}

TEST_F(ModelLogicTest, WithoutSwitchingAFailureEndsOnTheDevice)
{
    ModelLogicOpenCL logic(0, "testModel");
    ASSERT_TRUE(loadFromTemporaryBytes(logic, reluModel()));
    // With switching off, the injected sizing failure on device 0 fails the prediction. The logic
    // stays on device 0 but is no longer initialized, and the last output size is reset to width
    // 0.
    logic.switchingEnabled = false;
    injectDeviceFailureForTests(0, InjectedDeviceFailure::sizing);
    int channels = -1;
    EXPECT_EQ(logic.runModel(image.data(), kSide, kSide, 3, &channels), nullptr);
    EXPECT_EQ(channels, 0);
    EXPECT_EQ(logic.deviceIndex, 0);
    EXPECT_FALSE(logic.inference.initialized);
    EXPECT_EQ(logic.getLastOutputSize().width, 0);
}

TEST_F(ModelLogicTest, SkipMaskThatIsNotANumber)
{
    // The setting is written under both spellings of the section, so either read sees the
    // non-number.
    setToReg("AIlayers", "OpenCLPlatformSkip", "none");
    setToReg("AILayers", "OpenCLPlatformSkip", "none");
    // The constructor reads it as no mask.
    std::unique_ptr<ModelLogicOpenCL> logic;
    ASSERT_NO_THROW(logic = std::make_unique<ModelLogicOpenCL>(0, "testModel"));
    EXPECT_TRUE(logic->inference.initialized);
    ASSERT_TRUE(loadFromTemporaryBytes(*logic, reluModel()));

    // Moving to the next device: the one-input prediction lets the error go
    // to its caller, the others read no mask and run out of devices.
    injectDeviceFailureForTests(0, InjectedDeviceFailure::sizing);
    int channels = -1;
    // The one-input runModel lets std::invalid_argument reach the caller and leaves deviceIndex at
    // 0. runModelAsync instead returns null, leaves done false and ends at deviceIndex -1.
    EXPECT_THROW(logic->runModel(image.data(), kSide, kSide, 3, &channels), std::invalid_argument);
    EXPECT_EQ(logic->deviceIndex, 0);
    bool done = true;
    EXPECT_EQ(logic->runModelAsync(image.data(), kSide, kSide, 3, &channels, done), nullptr);
    EXPECT_FALSE(done);
    EXPECT_EQ(logic->deviceIndex, -1);

    // A readable setting again: the next prediction starts at position 0.
    injectDeviceFailureForTests(-1, InjectedDeviceFailure::none);
    // Once the mask reads as 0 and no failure is injected, the prediction succeeds on device 0
    // again.
    setToReg("AILayers", "OpenCLPlatformSkip", "0");
    ASSERT_NE(logic->runModel(image.data(), kSide, kSide, 3, &channels), nullptr) << logic->getErrorText();
    EXPECT_EQ(logic->deviceIndex, 0);
}

TEST(ModelLogicLogging, OnlyTheExactTextOneTurnsTheDebugLinesOn)
{
    struct Case {
        const char* value;
        bool on;
    };
    // Only the exact text "1" turns logging on. "1 " with its trailing space, "2" and the empty
    // text all leave it off.
    for (const Case c : {Case{"1", true}, Case{"1 ", false}, Case{"2", false}, Case{"", false}}) {
        // Each value runs through runInChild and is checked with CHILD_CHECK. A nonzero result
        // marks the failing value.
        const int result = runInChild([&] {
            // The log file is removed first, so any entries found come from this value only.
            std::remove(tempLogPath("ailayers.log").c_str());
            setToReg("AIlayers", "logging", c.value);
            ModelLogicOpenCL logic(0, "testModel");
            CHILD_CHECK(globalLogging.load() == c.on);
            CHILD_CHECK(logic.initModel(reluModel().data(), unsigned(reluModel().size()), "", ""));
            logic.deallocate();
            // Deallocating writes both debug lines only when logging is on.
            CHILD_CHECK(debugLogHasEntry(" ModelLogicOpenCL deallocating") == c.on);
            CHILD_CHECK(debugLogHasEntry(" ModelLogicOpenCL Model Unloaded") == c.on);
            return 0;
        });
        EXPECT_EQ(result, 0) << '"' << c.value << '"';
    }
}
