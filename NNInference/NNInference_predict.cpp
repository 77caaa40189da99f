// The runtime's predictions: upload, run, read back; and the per-layer
// override tables applied before a one-input run.
#include "NNInference/NNInference.h"

#include "NNInference/nn_error_log.h"

#include <stdexcept>

namespace {

// Override table keys hold a layer and a slot as layer * 16 + slot, so key 35 is slot 3 of layer
// 2.
constexpr int kSlotsPerLayer = 16;

// The host copy of the last layer's image after reading it back; null when
// the read fails, so a failed run never hands out a stale output.
float* readLastImage(NNModel& model, cl_command_queue queue)
{
    if (model.images.empty() || !model.images.back())
        return nullptr;
    NNImage& output = *model.images.back();
    // The returned pointer points into the last image's own hostData rather than a copy, and that
    // buffer must hold the whole image before it is handed out.
    if (!output.readFromGPU(queue, nullptr) || output.size() <= 0 ||
        output.hostData.size() < static_cast<size_t>(output.size()))
        return nullptr;
    return output.hostData.data();
}

} // namespace

bool NNInference::readyToPredict(const std::vector<image_sizes>& inputs)
{
    // Only the first input's channels are checked against the network here. inputs[0] is read
    // without a check, and each caller here passes at least one input.
    if (model.getInputChannelCount(0) != inputs[0].channels) {
        sendToErrorCallback("NNInference predict error - input channel count mismatch");
        return false;
    }
    if (!model.sizesCalculated) {
        sendToErrorCallback("predict before calculateImagesSizes");
        return false;
    }
    // Input i is compared with image i of the model, the image that sizing shaped. A tile of a new
    // size must therefore be allocated again before it is predicted, and a missing image is
    // compared as a default image_sizes.
    for (size_t i = 0; i < inputs.size(); ++i) {
        const NNImage* image = i < model.images.size() ? model.images[i].get() : nullptr;
        const image_sizes sized = image ? sizesOf(*image) : image_sizes{};
        if (sized != inputs[i]) {
            sendToErrorCallback("NNInference predict error - input " + std::to_string(i + 1) + " is " +
                                shapeText(inputs[i]) + ", the network was sized for " + shapeText(sized));
            return false;
        }
    }
    return true;
}

float* NNInference::runAndReadBack(const std::function<bool()>& run, bool reportFailures)
{
    try {
        float* result = nullptr;
        // An injected prediction failure is handled exactly as a run that returned false: the
        // error log goes to the debug line and, when asked, to the error callback.
        if (injectedFailure(InjectedDeviceFailure::prediction) || !run()) {
            const std::string log = oclErrorLog.text();
            debugLine("Processing failed:" + log);
            if (reportFailures)
                sendToErrorCallback("Processing failed: " + log);
        }
        else {
            debugLine("Going to read from gpu");
            // The image is read back only after a successful run, and a failed read yields null
            // rather than an earlier output.
            result = readLastImage(model, queue.get());
            if (!result && reportFailures)
                sendToErrorCallback("Failed to read resulting image from GPU: " + oclErrorLog.text());
        }
        debugLine("predict finished: " + std::to_string(result ? 1 : 0));
        return result;
    } catch (...) {
        debugLine("predict exception");
        sendToErrorCallback("OpenCL Predict Exception!");
        return nullptr;
    }
}

float* NNInference::predict(const float* pixels, int width, int height, int channels, bool verbose)
{
    if (!device || !pixels || !queue || !readyToPredict({{width, height, channels}}))
        return nullptr;
    return runAndReadBack(
        [&] {
            // The override tables are applied inside the run, so an exception they throw is caught
            // by runAndReadBack. The order is arguments, then disabled flags, then layer inputs,
            // all before the image is processed.
            setArgumentsToModel();
            setLayerDisabled();
            setLayerInputsToModel();
            return model.processImage(queue.get(), pixels, verbose);
        },
        true);
}

float* NNInference::predict2Inputs(image_template<float> first, const float* second, bool verbose)
{
    // The second input has the first one's shape.
    const image_sizes shape = sizesOf(first);
    if (!device || !queue || !second || !first.data || !readyToPredict({shape, shape}))
        return nullptr;
    // Two- and three-input runs apply no override tables, and they report nothing but exceptions;
    // on any other failure the caller only gets null.
    return runAndReadBack([&] { return model.process2Inputs(queue.get(), first.data, second, verbose); }, false);
}

float* NNInference::predict3Inputs(image_template<float> first, image_template<float> second,
                                   image_template<float> third, bool verbose)
{
    if (!device || !queue || !first.data || !second.data || !third.data ||
        !readyToPredict({sizesOf(first), sizesOf(second), sizesOf(third)}))
        return nullptr;
    return runAndReadBack(
        [&] { return model.process3Inputs(queue.get(), first.data, second.data, third.data, verbose); }, false);
}

void NNInference::setArgumentsToModel()
{
    for (const auto& [key, value] : layerFloatArguments) {
        const int layer = key / kSlotsPerLayer;
        // Keys below -15 and layers past the model's layerCount are skipped, and the slot is key %
        // 16.
        if (key < -(kSlotsPerLayer - 1) || layer >= model.layerCount)
            continue;
        model.setLayerArgumentsFloat(layer, key % kSlotsPerLayer, value);
    }
    for (const auto& [key, value] : layerIntArguments) {
        const int layer = key / kSlotsPerLayer;
        if (key < -(kSlotsPerLayer - 1) || layer >= model.layerCount)
            continue;
        // The int table passes only the layer and the value, so the slot part of the key selects
        // nothing.
        model.setLayerArgumentInt(layer, value);
    }
}

void NNInference::setLayerDisabled()
{
    for (const auto& [layer, disabled] : disabledLayers) {
        if (layer < 0 || static_cast<size_t>(layer) >= model.layers.size())
            throw std::out_of_range("disabled layer " + std::to_string(layer) + " is not in the network");
        NNLayer& target = *model.layers[static_cast<size_t>(layer)];
        // A layer is invalidated only when its flag changes, and an unchanged flag leaves the
        // layer as it was.
        if (target.disabled != disabled) {
            target.disabled = disabled;
            model.invalidateLayer(layer);
        }
    }
}

void NNInference::setLayerInputsToModel()
{
    // Each entry sets input slot key % 16 of layer key / 16; for example, key 33 sets slot 1 of
    // layer 2.
    for (const auto& [key, input] : layerInputs)
        model.setLayerInput(key / kSlotsPerLayer, key % kSlotsPerLayer, input);
}
