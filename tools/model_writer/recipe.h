// Model recipes: a JSON description of a model file, and named presets.
//
// A recipe is one object:
//   { "version": 5, "bare": false, "timestamp": 0, "inputCount": 1,
//     "outputs": [3], "padding": 0,
//     "layers": [ { "op": "inpu", "channels": 3 },
//                 { "op": "co2d", "input": 0, "outputChannels": 16, "inputChannels": 3,
//                   "filterWidth": 3, "filterHeight": 3, "stride": 2, "activation": "relu" },
//                 { "op": "relu", "input": 1 }, ... ] }
// A layer names its inputs with "input" (one index) or "inputs" (a list).
// Parameters by op (arrays may be left out and are then generated):
//   inpu, zero: channels | co2d, depw: outputChannels, inputChannels,
//   filterWidth, filterHeight, stride, dilation, activation, weights, biases |
//   sepa: the same and depthwise, pointwise | maxp, avg2: stride, poolSize |
//   grpn: groups, channels, scale, offset | Tile, Resh: width, height, channels |
//   spli: first, end | Clip: min, max | dens: inputSize, outputSize,
//   activation, weights, biases | Bila: sigma, inverseEdgeThreshold |
//   Satu: saturation | IIRB, IIRH, IIRV: k, threshold | ideM, SBlu: radius,
//   threshold | Mix2: mix1, mix2, bias, limit2, gate2, blackMask.
#pragma once

#include "tools/model_writer/model_writer.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace model_writer {

// Builds the writer a recipe describes; throws std::invalid_argument (or
// nlohmann::json's exceptions) for a recipe it cannot follow.
ModelWriter writerFromRecipe(const nlohmann::json& recipe);

// The shape one layer's output is meant to have.
struct MeantShape {
    int32_t width, height, channels;
};

struct Preset {
    std::string name;
    std::string description;
    ModelWriter (*build)();
    // The input the preset is meant for and every layer's output shape for
    // it (empty when the model is not meant to be sized).
    MeantShape input;
    std::vector<MeantShape> shapes;
};

const std::vector<Preset>& presets();
// The preset of that name, or null.
const Preset* findPreset(const std::string& name);

} // namespace model_writer
