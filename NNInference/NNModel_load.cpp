// NNModel: reading a model file.
//
// Header (little-endian):   "NNin" | i32 version | version >= 3: u32 timestamp,
//                           u32 input count, 3 x u32 reserved | i32 layer count
//                           | version >= 5: i32 n, n x i32 output layers, "LAYS"
// Without "NNin" the first word is the layer count and the version is 0.
// Then one record per layer: 10 x i32 inputs, the op code, the op's block.
#include "NNInference/NNModel.h"

#include "NNInference/ModelReader.h"
#include "NNInference/layer_registry.h"
#include "NNInference/nn_error_log.h"

#include <algorithm>
#include <exception>
#include <iterator>

namespace {

constexpr int noTimestampVersion = 19000;

} // namespace

bool NNModel::loadModelFromStream(cl_context context, cl_device_id device, std::istream& stream)
{
    if (!context || !device)
        return false;
    // A model read twice would append the second file's layers to the first.
    unload();

    ModelReader reader(stream);
    timestamp = 0;
    outputLayers.clear();
    int32_t firstWord = 0;
    if (!reader.readI32(firstWord)) {
        NNreportError("Fatal NN error: Model has 0 size");
        unload();
        return false;
    }
    layerCount = firstWord;
    reader.setVersion(0);
    inputCount = 1;

    if (uint32_t(firstWord) == fourCC("NNin")) {
        int32_t version = 0;
        reader.readI32(version);
        reader.setVersion(version);
        if (version >= 3) {
            uint32_t word = inputCount;
            reader.readU32(timestamp);
            reader.readU32(word);
            if (version >= 4)
                inputCount = word;
            for (int i = 0; i < 3; ++i)
                reader.readU32(word);
        } else {
            timestamp = noTimestampVersion;
        }
        reader.readI32(layerCount);
    }

    if (layerCount == 0) {
        NNreportError("Fatal NN error: No layers in model");
        unload();
        return false;
    }

    if (reader.version() >= 5) {
        int32_t outputCount = 0;
        reader.readI32(outputCount);
        // Every output must name a layer of the file: the buffer plan and
        // the runtime index the layers with these values.
        std::string corrupt;
        if (outputCount > 0 && outputCount > layerCount)
            corrupt = std::to_string(outputCount) + " output layers for " + std::to_string(layerCount) + " layers";
        else if (outputCount > 0 && !reader.canHold(outputCount, 4))
            corrupt = std::to_string(outputCount) + " output layers do not fit the file";
        for (int32_t k = 0; corrupt.empty() && k < outputCount; ++k) {
            int32_t index = -1;
            reader.readI32(index);
            if (index < 0 || index >= layerCount)
                corrupt = "output layer " + std::to_string(index) + " outside the " + std::to_string(layerCount) +
                          " layers";
            else
                outputLayers.push_back(index);
        }
        uint32_t marker = 0;
        if (corrupt.empty() && (!reader.readCode(marker) || marker != fourCC("LAYS")))
            corrupt = "no LAYS marker";
        if (!corrupt.empty()) {
            NNreportError(corrupt == "no LAYS marker" ? "Fatal NN error: File corrupt"
                                                       : "Fatal NN error: File corrupt: " + corrupt);
            unload();
            return false;
        }
    }

    for (int32_t i = 0; i < layerCount; ++i) {
        if (reader.pastEnd()) {
            NNreportError("Fatal NN error: Model truncated");
            unload();
            return false;
        }
        try {
            const std::string name = "kernel" + std::to_string(i);
            int32_t inputIndices[10];
            for (int32_t& index : inputIndices) {
                index = -1;
                reader.readI32(index);
            }
            uint32_t op = op_none;
            reader.readCode(op);

            std::unique_ptr<NNLayer> layer = createLayer(operationEnum(op));
            std::copy(std::begin(inputIndices), std::end(inputIndices), layer->inputs);
            layer->loadLayerFromStream(reader, name, context, device, dimsPerPixel);
            // A layer without a kernel stays: compilation reports it.
            layer->loadKernel(context, device, name);
            layers.push_back(std::move(layer));

            for (int32_t index : inputIndices) {
                if (index < -1 || index >= i) {
                    unload();
                    NNreportError("Fatal NN error: load layer error, model corrupt:" + std::to_string(i));
                    return false;
                }
            }
        } catch (const ModelFormatError& error) {
            unload();
            NNreportError(error.what());
            NNreportError("Fatal NN error: load layer exception:" + std::to_string(i));
            return false;
        } catch (...) {
            unload();
            NNreportError("Fatal NN error: load layer exception:" + std::to_string(i));
            return false;
        }
    }
    return true;
}
