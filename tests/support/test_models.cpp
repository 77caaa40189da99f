/*
 * Builds small test networks as byte strings with ModelWriter. Each builder declares a 3-channel
 * input, chains its layers from that input, names the outputs, applies kPadding and returns the
 * writer's bytes. The two face-size models share meanDenseModel and differ only in weights and
 * bias.
 */
#include "tests/support/test_models.h"

#include "tools/model_writer/model_writer.h"

#include <vector>

namespace test_models {
namespace {

// Every builder passes this to padding(); 1200 is above the 1000-byte minimum the header names.
constexpr size_t kPadding = 1200;

// A 1 x 1 convolution from `inputs` to `outputs` channels; generated weights
// unless given.
model_writer::Conv pointwise(int inputs, int outputs)
{
    // Weights and biases are left unset, which the comment above takes as generated weights.
    model_writer::Conv conv;
    conv.inputChannels = inputs;
    conv.outputChannels = outputs;
    conv.filterWidth = 1;
    conv.filterHeight = 1;
    return conv;
}

// Global average pooling, then one dense output: weights . mean + bias.
std::string meanDenseModel(const std::vector<float>& weights, float bias)
{
    model_writer::ModelWriter writer;
    const int in = writer.input(3);
    // The global average gives one mean per input channel, three in all, which matches
    // dense.inputs.
    const int mean = writer.unary("gavg", in);
    model_writer::Dense dense;
    dense.inputs = 3;
    dense.outputs = 1;
    dense.weights = weights;
    // There is one output, so there is a single bias.
    dense.biases = std::vector<float>{bias};
    writer.outputs({writer.dense(mean, dense)});
    writer.padding(kPadding);
    return writer.bytes();
}

} // namespace

std::string linearRetouchModel(float r, float g, float b, float bias)
{
    model_writer::ModelWriter writer;
    const int in = writer.input(3);
    model_writer::Conv conv = pointwise(3, 1);
    // There is one weight per input channel for the 3-to-1 convolution, and the order (r, g, b)
    // follows the input channels.
    conv.weights = std::vector<float>{r, g, b};
    conv.biases = std::vector<float>{bias};
    writer.outputs({writer.conv2d(in, conv)});
    writer.padding(kPadding);
    return writer.bytes();
}

std::string retouchModelWithChannels(int channels)
{
    model_writer::ModelWriter writer;
    const int in = writer.input(3);
    writer.outputs({writer.conv2d(in, pointwise(3, channels))});
    writer.padding(kPadding);
    return writer.bytes();
}

std::string wideRetouchModel(int channels)
{
    model_writer::ModelWriter writer;
    const int in = writer.input(3);
    // The inner convolution widens 3 channels to `channels` and the outer one narrows them to 1;
    // for example, 64 gives 3 → 64 → 1.
    writer.outputs({writer.conv2d(writer.conv2d(in, pointwise(3, channels)), pointwise(channels, 1))});
    writer.padding(kPadding);
    return writer.bytes();
}

std::string constantFaceSizeModel(float estimate)
{
    // With all weights zero, the output is the bias whatever the mean.
    return meanDenseModel({0.0f, 0.0f, 0.0f}, estimate);
}

std::string meanRedFaceSizeModel()
{
    // Only the red mean passes through, with weight 1 and bias 0.
    return meanDenseModel({1.0f, 0.0f, 0.0f}, 0.0f);
}

} // namespace test_models
