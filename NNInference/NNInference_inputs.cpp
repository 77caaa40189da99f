// The runtime's check of a caller's inputs against the loaded network: what
// the network's layers allow whatever the device, so that a call the network
// cannot take is refused as the caller's fault rather than taken for a
// failing device.
#include "NNInference/NNInference.h"

#include <limits>

std::string NNInference::inputsRefusal(const std::vector<image_sizes>& inputs) const
{
    if (inputs.empty())
        return "no input given";
    for (size_t i = 0; i < inputs.size(); ++i) {
        const image_sizes& input = inputs[i];
        // Asked on every call (every tile): the text only for a refusal.
        auto which = [&] { return "input " + std::to_string(i + 1) + " of " + shapeText(input); };
        if (input.width < 1 || input.height < 1 || input.channels < 1)
            return which() + ": every size must be at least 1";
        if (int64_t(input.width) * input.height * input.channels > std::numeric_limits<int32_t>::max())
            return which() + ": more values than a network image holds";
    }
    const auto& layers = model.layers;
    if (layers.empty())
        return std::string();

    // Input i is uploaded into the image of layer i, so the first layers must
    // be the network's inputs. A single input may also meet another first
    // layer, which then gets its pixels as the network's own files expect.
    size_t inputLayers = 0;
    while (inputLayers < layers.size() && layers[inputLayers]->operation == op_inpu)
        ++inputLayers;
    if (inputs.size() > 1 && inputs.size() > inputLayers)
        return std::to_string(inputs.size()) + " inputs given, the network takes " + std::to_string(inputLayers);

    for (size_t i = 0; i < inputs.size(); ++i) {
        // An input layer without channels of its own takes the first input's.
        const int32_t own = layers[i]->outputChannels;
        const int32_t expected = i == 0 ? model.getInputChannelCount(0) : own > 0 ? own : inputs[0].channels;
        if (inputs[i].channels != expected)
            return "input " + std::to_string(i + 1) + " has " + std::to_string(inputs[i].channels) +
                   " channels, the network takes " + std::to_string(expected);
    }
    return std::string();
}
