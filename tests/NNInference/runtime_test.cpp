// The runtime on the first PoCL device of this process: loading, sizing,
// the network queries and the engine information.
#include "NNInference/NNInference.h"

#include "NNInference/nn_error_log.h"
#include "tests/NNInference/runtime_test_support.h"
#include "tools/model_writer/model_writer.h"

#include <gtest/gtest.h>

#include <memory>

using namespace runtime_testing;

namespace {

class Runtime : public ::testing::Test {
protected:
    void SetUp() override { captureMessages(); }
    void TearDown() override { injectDeviceFailureForTests(-1, InjectedDeviceFailure::none); }

    // A runtime on the first device with `model` read.
    void start(const std::string& model, bool logging = false)
    {
        // Device 0, skip mask 0; the log is cleared so checks see only later errors.
        ASSERT_TRUE(runtime.initialize(0, logging, "testModel", 0)) << oclErrorLog.text();
        ASSERT_TRUE(runtime.loadModelFromMemory(model.data(), model.size())) << oclErrorLog.text();
        oclErrorLog.clear();
    }

    NNInference runtime;
};

} // namespace

TEST_F(Runtime, LoadsAModelFromMemoryOnlyWithAContext)
{
    const std::string model = reluModel();
    // Without a context, the model is not read at all.
    EXPECT_FALSE(runtime.loadModelFromMemory(model.data(), model.size())) << "no context yet";

    ASSERT_TRUE(runtime.initialize(0, true, "testModel", 0));
    // A null pointer is refused even with a non-zero size.
    EXPECT_FALSE(runtime.loadModelFromMemory(nullptr, model.size()));
    EXPECT_TRUE(runtime.loadModelFromMemory(model.data(), model.size())) << oclErrorLog.text();
    EXPECT_EQ(runtime.model.layerCount, 2);
    EXPECT_EQ(runtime.model.logFileName, "ailayers.log");
    // In the debug entry, 1 marks success; the failure below logs 0 with the shorter size.
    EXPECT_TRUE(debugLogHasEntry("loadModel: 1  ModelSize:" + std::to_string(model.size())));

    // A file cut short: the reader's report, and the runtime says so.
    const std::string truncated = model.substr(0, 6);
    oclErrorLog.clear();
    EXPECT_FALSE(runtime.loadModelFromMemory(truncated.data(), truncated.size()));
    EXPECT_NE(oclErrorLog.text().find("Fatal NN error: "), std::string::npos) << oclErrorLog.text();
    EXPECT_TRUE(debugLogHasEntry("loadModel: 0  ModelSize:" + std::to_string(truncated.size())));
}

TEST_F(Runtime, SizingChecksChannelsOnlyForANewSize)
{
    NNInference unready;
    // A runtime with no context fails quietly, with no message.
    EXPECT_FALSE(unready.allocate(16, 16, 3, false));
    EXPECT_TRUE(sentMessages().empty());

    start(reluModel());
    // Four channels against the model's three is refused, and sizesCalculated stays false.
    EXPECT_FALSE(runtime.allocate(16, 16, 4, false));
    EXPECT_EQ(sentMessages(), std::vector<std::string>{"NNInference error in allocate: input channels mismatch"});
    EXPECT_FALSE(runtime.model.sizesCalculated);

    for (auto& layer : runtime.model.layers)
        layer->cacheValid = true;
    ASSERT_TRUE(runtime.allocate(16, 16, 3, false)) << oclErrorLog.text();
    EXPECT_TRUE(runtime.model.sizesCalculated);
    EXPECT_EQ(runtime.model.inputWidth, 16);
    EXPECT_EQ(runtime.model.inputHeight, 16);
    for (auto& layer : runtime.model.layers)
        EXPECT_FALSE(layer->cacheValid) << "every layer runs after a new sizing";

    // The same width and height again: true at once, nothing recomputed and
    // the channel count not even looked at.
    for (auto& layer : runtime.model.layers)
        layer->cacheValid = true;
    // Saved to show that a repeated size rebuilds no image.
    const NNImage* firstImage = runtime.model.images[0].get();
    // The same 16 × 16 returns true at once, so 5 channels go unchecked.
    EXPECT_TRUE(runtime.allocate(16, 16, 5, false));
    EXPECT_EQ(runtime.model.images[0].get(), firstImage);
    for (auto& layer : runtime.model.layers)
        EXPECT_TRUE(layer->cacheValid);
    // Only the earlier mismatch was reported.
    EXPECT_EQ(sentMessages().size(), 1u);

    // Several inputs: the first entry decides, every entry is checked
    // against the first input's channels.
    EXPECT_FALSE(runtime.allocateDifferentSizes({}, true));
    // The first entry matches the current 16 × 16, so this returns true with 7 channels unchecked.
    EXPECT_TRUE(runtime.allocateDifferentSizes({{16, 16, 7}}, true));
    // 8 × 8 is a new size, so channels are checked; the second entry's 1 differs from the first
    // input's 3.
    EXPECT_FALSE(runtime.allocateDifferentSizes({{8, 8, 3}, {8, 8, 1}}, true));
    EXPECT_EQ(sentMessages().back(), "NNInference error in allocate: input channels mismatch");
    EXPECT_EQ(runtime.model.inputWidth, 16) << "a refused sizing changes nothing";
}

TEST_F(Runtime, FailedSizingMovesTheErrorLogToTheMessages)
{
    start(unconnectedModel());
    // The header is blanked so the moved message is the bare log text.
    oclErrorLog.setPendingHeader("");
    EXPECT_FALSE(runtime.allocate(8, 8, 3, false));
    EXPECT_EQ(sentMessages(), std::vector<std::string>{"Input not connected for layer 1\n"});
    EXPECT_TRUE(oclErrorLog.empty());

    // The test hook fails the sizing of the device at its list position the
    // same way, also for a size that is already current.
    runtime.freeOpenCL();
    start(reluModel());
    ASSERT_TRUE(runtime.allocate(8, 8, 3, false));
    captureMessages();
    // Position 1 is not this runtime's device 0, so the sizing is left alone.
    injectDeviceFailureForTests(1, InjectedDeviceFailure::sizing);
    EXPECT_TRUE(runtime.allocate(8, 8, 3, false)) << "another position is left alone";
    injectDeviceFailureForTests(0, InjectedDeviceFailure::prediction);
    EXPECT_TRUE(runtime.allocate(8, 8, 3, false)) << "another stage is left alone";
    injectDeviceFailureForTests(0, InjectedDeviceFailure::sizing);
    // Injection at position 0 and the sizing stage fails even the already-current 8 × 8.
    EXPECT_FALSE(runtime.allocate(8, 8, 3, false));
    ASSERT_EQ(sentMessages().size(), 1u);
    EXPECT_NE(sentMessages()[0].find("Injected failure of device 0 for testing\n"), std::string::npos);
    EXPECT_TRUE(oclErrorLog.empty());
}

// Input i reads the channels of input layer i; index 1 gives the second input's 1. With no layers,
// or a first input of 0 channels, the count falls back to 3.
TEST(NetworkQueries, InputChannelCount)
{
    struct Layer {
        operationEnum op;
        int outputChannels;
    };
    struct Case {
        const char* name;
        std::vector<Layer> layers;
        int input;
        int expected;
    };
    const Case cases[] = {
        {"no layers", {}, 0, 3},
        {"first layer's channels", {{op_inpu, 4}, {op_relu, 4}}, 0, 4},
        {"first layer without channels", {{op_inpu, 0}, {op_relu, 8}}, 0, 3},
        {"second input", {{op_inpu, 3}, {op_inpu, 1}, {op_add, 3}}, 1, 1},
        {"input past the inputs", {{op_inpu, 3}, {op_inpu, 1}, {op_add, 3}}, 2, 3},
    };
    for (const Case& c : cases) {
        NNModel model;
        for (const Layer& l : c.layers) {
            model.layers.push_back(std::make_unique<NNLayer>(l.op));
            model.layers.back()->outputChannels = l.outputChannels;
        }
        EXPECT_EQ(model.getInputChannelCount(c.input), c.expected) << c.name;
    }
}

TEST(NetworkQueries, MemoryOfOwnedImagesInTheEngineInformation)
{
    NNInference runtime;
    int32_t buffers = 0;
    NNModel& model = runtime.model;
    // 512 × 448 × 4 floats own 3.5 MiB; an image that shares a buffer adds
    // nothing.
    model.images.push_back(std::make_unique<NNImage>(512, 448, 4, true, &buffers));
    // A non-owned image adds nothing, however large.
    model.images.push_back(std::make_unique<NNImage>(1024, 1024, 8, false, &buffers));
    model.images.push_back(std::make_unique<NNImage>(1, 1, 1, true, &buffers));
    // The owned 1 × 1 × 1 image adds its 4 bytes to the total.
    EXPECT_EQ(model.getImagesMemorySize(), 512u * 448 * 4 * 4 + 4);

    runtime.deviceDescription = "Vendor - Device\nNumber of devices: 2";
    runtime.deviceCount = 2;
    int count = -1;
    // 3,670,020 bytes is just over 3.5 MiB and prints as 3, so the megabytes are rounded down.
    EXPECT_EQ(runtime.getNNEngineInformation(&count), "Vendor - Device\nNumber of devices: 2\nMemory needed: 3 Mb");
    EXPECT_EQ(count, 2);
    // A null count pointer is accepted and gives the same text.
    EXPECT_EQ(runtime.getNNEngineInformation(nullptr), "Vendor - Device\nNumber of devices: 2\nMemory needed: 3 Mb");
    // The images were given the address of buffers, which is declared after runtime and so
    // destroyed first. They are dropped here while it still exists.
    model.images.clear();
}
