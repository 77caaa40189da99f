// A caller's inputs against the network, through the facade's one-, two- and
// three-input predictions: inputs of new sizes are sized for on every call
// (each input buffer here is exactly as long as its shape says, so a read
// past it shows in the ASan build and as wrong values in the others), and
// inputs the network cannot take are refused as the caller's fault: the
// device, the loaded model and the position in the device list stay.
#include "AILayers/AILayers.h"
#include "AILayers/ModelLogicOpenCL.h"

#include "NNInference/nn_error_log.h"
#include "tests/NNInference/runtime_test_support.h"
#include "tools/model_writer/model_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace runtime_testing;

namespace {

// Fixture that clears the back-end's error message and the OpenCL error log before each test and
// builds a fresh OpenCL facade for each loaded model.
class PredictionInputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        modelLogicErrorMessage.take();
        oclErrorLog.clear();
    }

    // The bytes live in a member as long as the facade, which receives only a pointer into them;
    // loading again replaces both.
    void load(const std::string& model)
    {
        bytes_ = model;
        facade = std::make_unique<AILayers>(0, "testModel", ModelSystem::OpenCL);
        ASSERT_TRUE(facade->loadModel(bytes_.data(), unsigned(bytes_.size()), "", "")) << facade->getErrorText(2048);
    }

    // The cast holds because load always builds the facade with ModelSystem::OpenCL; calling it
    // before load dereferences a null facade.
    ModelLogicOpenCL& backEnd() { return static_cast<ModelLogicOpenCL&>(*facade->modelLogic); }

    std::unique_ptr<AILayers> facade;

private:
    std::string bytes_;
};

// Three 3-channel inputs of the given sides (square), each different.
struct ThreeInputs {
    // Three square 3-channel inputs with different data: a ramp, the ReLU of a ramp, and 0.5 minus
    // a ramp.
    std::vector<float> first, second, third;
    int sides[3];

    ThreeInputs(int a, int b, int c) : sides{a, b, c}
    {
        first = rampImage(a, a, 3);
        second = relu(rampImage(b, b, 3));
        third = rampImage(c, c, 3);
        for (float& v : third)
            v = 0.5f - v;
    }
    // Each view uses its own side, so the network sees inputs of up to three sizes.
    const float* predict(AILayers& facade)
    {
        return facade.predict3InputsFloat(imageView(first, sides[0], sides[0], 3),
                                          imageView(second, sides[1], sides[1], 3),
                                          imageView(third, sides[2], sides[2], 3));
    }
    // Expected per-channel values, computed on the host from the same three buffers.
    std::vector<double> means() const { return meansModelOutput(first, second, third); }
};

} // namespace

TEST_F(PredictionInputs, ThreeInputsOfNewSizesAreSizedForOnEveryCall)
{
    load(meansModel());
    // The first input keeps its size while the others shrink and grow.
    for (const ThreeInputs& sizes : {ThreeInputs(16, 8, 8), ThreeInputs(16, 4, 2), ThreeInputs(16, 12, 6)}) {
        // A copy is taken because predict is not const and the loop variable is.
        ThreeInputs inputs = sizes;
        SCOPED_TRACE(std::to_string(inputs.sides[1]) + ", " + std::to_string(inputs.sides[2]));
        const float* out = inputs.predict(*facade);
        ASSERT_NE(out, nullptr) << facade->getErrorText(2048);
        const std::vector<double> want = inputs.means();
        for (size_t c = 0; c < want.size(); ++c)
            EXPECT_NEAR(out[c], want[c], 1e-5) << "channel " << c;
        const image_sizes sized = backEnd().getLastOutputSize();
        // The sized output holds 9 samples in every case, whatever the input sides.
        EXPECT_EQ(sized.width * sized.height * sized.channels, 9);
    }
    // No call moved the back-end off the first device.
    EXPECT_EQ(backEnd().deviceIndex, 0);
}

TEST_F(PredictionInputs, InputsTheNetworkCannotTakeAreRefusedAndTheDeviceStays)
{
    using Call = std::function<const float*(AILayers&)>;
    // Every buffer is exactly side x side x channels floats long.
    const int side = 16;
    std::vector<float> rgb = rampImage(side, side, 3);
    std::vector<float> rgba = rampImage(side, side, 4);
    std::vector<float> grey = rampImage(side, side, 1);
    std::vector<float> small = rampImage(side / 2, side / 2, 3);
    const Call oneInput = [&](AILayers& f) { return f.predictFloat(rgb.data(), side, side, 3, false, true); };
    const Call twoInputs = [&](AILayers& f) { return f.predict2InputsFloat(rgb.data(), rgb.data(), side, side, 3); };
    const Call threeInputs = [&](AILayers& f) {
        return f.predict3InputsFloat(imageView(rgb, side, side, 3), imageView(rgb, side, side, 3),
                                     imageView(rgb, side, side, 3));
    };

    // Three 3-channel inputs concatenated: the layers need one size, so a half-size second input
    // is refused.
    model_writer::ModelWriter joined(5);
    joined.inputCount(3);
    const int x = joined.input(3), y = joined.input(3), z = joined.input(3);
    joined.outputs({joined.concat({x, y, z})});

    // A 2x2 average pool halves width and height, which a 1x1 photo cannot give.
    model_writer::ModelWriter halving(5);
    halving.outputs({halving.avgPool(halving.input(3), 2, 2)});

    // Each case has a model, a call it accepts, a call it refuses and the reason expected after
    // "Prediction refused: ".
    struct Case {
        const char* name;
        std::string model;
        Call good;
        Call bad;
        std::string reason;
    };
    // 0x80000000u read as an int width becomes -2147483648, as the expected reason shows, and is
    // refused like a zero width.
    const Case cases[] = {
        {"four channels for three", reluModel(), oneInput,
         [&](AILayers& f) { return f.predictFloat(rgba.data(), side, side, 4, false, true); },
         "input 1 has 4 channels, the network takes 3"},
        {"no columns", reluModel(), oneInput,
         [&](AILayers& f) { return f.predictFloat(rgb.data(), 0, side, 3, false, true); },
         "input 1 of 0 x 16 x 3: every size must be at least 1"},
        {"a width beyond the int range", reluModel(), oneInput,
         [&](AILayers& f) { return f.predictFloat(rgb.data(), 0x80000000u, 1, 3, false, true); },
         "input 1 of -2147483648 x 1 x 3: every size must be at least 1"},
        {"no pixels", reluModel(), oneInput,
         [&](AILayers& f) { return f.predictFloat(nullptr, side, side, 3, false, true); }, "no pixels given"},
        {"two inputs for a network of one", reluModel(), oneInput, twoInputs, "2 inputs given, the network takes 1"},
        {"two inputs of one channel", sumModel(), twoInputs,
         [&](AILayers& f) { return f.predict2InputsFloat(grey.data(), grey.data(), side, side, 1); },
         "input 1 has 1 channels, the network takes 3"},
        {"a third input of one channel", meansModel(), threeInputs,
         [&](AILayers& f) {
             return f.predict3InputsFloat(imageView(rgb, side, side, 3), imageView(rgb, side, side, 3),
                                          imageView(grey, side, side, 1));
         },
         "input 3 has 1 channels, the network takes 3"},
        {"a second input of another size where the layers need one size", joined.bytes(), threeInputs,
         [&](AILayers& f) {
             return f.predict3InputsFloat(imageView(rgb, side, side, 3), imageView(small, side / 2, side / 2, 3),
                                          imageView(rgb, side, side, 3));
         },
         "the network's layers refuse these sizes"},
        {"a photo of one pixel for a network that halves it", halving.bytes(), oneInput,
         [&](AILayers& f) { return f.predictFloat(rgb.data(), 1, 1, 3, false, true); },
         "the network's layers refuse these sizes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case loads its model afresh and runs a good call first, so the device and its name
        // are known before the refusal.
        load(c.model);
        ASSERT_NE(c.good(*facade), nullptr) << facade->getErrorText(2048);
        const std::string device = backEnd().inference.deviceName;
        // Messages from the good call are cleared so only the refusal's text is checked.
        modelLogicErrorMessage.take();
        oclErrorLog.clear();

        EXPECT_EQ(c.bad(*facade), nullptr);
        const std::string text = facade->getErrorText(2048);
        EXPECT_NE(text.find("Prediction refused: " + c.reason), std::string::npos) << text;
        // Neither " - Failed." nor "All devices failed" may appear: the refusal must not count as
        // a device failure.
        EXPECT_EQ(text.find(" - Failed."), std::string::npos) << text;
        EXPECT_EQ(text.find("All devices failed"), std::string::npos) << text;
        EXPECT_EQ(backEnd().deviceIndex, 0);
        // The runtime stays initialised on the same device after the refusal.
        EXPECT_TRUE(backEnd().inference.initialized);
        EXPECT_EQ(backEnd().inference.deviceName, device);
        EXPECT_GT(backEnd().inference.model.layerCount, 0) << "the model stays loaded";

        // The next good call runs where the last one did, with no switch.
        ASSERT_NE(c.good(*facade), nullptr) << facade->getErrorText(2048);
        const std::string after = facade->getErrorText(2048);
        EXPECT_EQ(after.find("Switched to"), std::string::npos) << after;
        EXPECT_EQ(backEnd().deviceIndex, 0);
    }
}

// Inputs the network's layers would take, but that the runtime cannot size
// together (one channel count for every input): refused as the caller's
// call, never walked through the device list as failing devices.
TEST_F(PredictionInputs, InputsOfMixedChannelsAreRefusedBeforeAnyDeviceIsBlamed)
{
    model_writer::ModelWriter mixed(5);
    mixed.inputCount(3);
    // The third input is declared with one channel, so the network's own layers accept a grey
    // image there.
    const int x = mixed.input(3), y = mixed.input(3), z = mixed.input(1);
    mixed.outputs({mixed.concat({x, y, z})});
    load(mixed.bytes());

    const int side = 16;
    std::vector<float> rgb = rampImage(side, side, 3);
    std::vector<float> grey = rampImage(side, side, 1);
    // The device name is taken before the call so the check can show the refusal kept it.
    const std::string device = backEnd().inference.deviceName;
    modelLogicErrorMessage.take();
    oclErrorLog.clear();

    EXPECT_EQ(facade->predict3InputsFloat(imageView(rgb, side, side, 3), imageView(rgb, side, side, 3),
                                          imageView(grey, side, side, 1)),
              nullptr);
    const std::string text = facade->getErrorText(2048);
    EXPECT_NE(text.find("Prediction refused: input 3 has 1 channels, and every input is sized with the first "
                        "input's 3"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find(" - Failed."), std::string::npos) << text;
    EXPECT_EQ(text.find("All devices failed"), std::string::npos) << text;
    EXPECT_EQ(backEnd().deviceIndex, 0);
    EXPECT_EQ(backEnd().inference.deviceName, device);
}
