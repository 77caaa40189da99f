// The runtime's network: reading a model file from memory, sizing it for an
// input, and the engine information text.
#include "NNInference/NNInference.h"

#include "NNInference/nn_error_log.h"
#include "utils/debug_log.h"

#include <sstream>

bool NNInference::loadModelFromMemory(const void* data, size_t size)
{
    if (!data || !context)
        return false;
    std::istringstream stream(std::string(static_cast<const char*>(data), size));
    if (logging)
        model.logFileName = "ailayers.log";
    const bool ok = model.loadModelFromStream(context.get(), device, stream);
    debugLine("loadModel: " + std::to_string(ok ? 1 : 0) + "  ModelSize:" + std::to_string(size));
    return ok;
}

namespace {

// Every layer runs again on the next prediction: its image may be new.
void invalidateEveryLayer(NNModel& model)
{
    for (auto& layer : model.layers)
        layer->cacheValid = false;
}

} // namespace

bool NNInference::allocate(int width, int height, int channels, bool fixStrideOrigin)
{
    return allocateDifferentSizes({image_sizes{width, height, channels}}, fixStrideOrigin);
}

bool NNInference::allocateDifferentSizes(std::vector<image_sizes> sizes, bool fixStrideOrigin)
{
    if (sizes.empty() || !context || !initialized)
        return false;
    if (injectedFailure(InjectedDeviceFailure::sizing)) {
        sendToErrorCallback(oclErrorLog.take());
        return false;
    }
    // Tiles of one size follow each other: sizing again must cost nothing.
    if (model.sizedFor(sizes))
        return true;
    const int expectedChannels = model.getInputChannelCount(0);
    for (const image_sizes& size : sizes) {
        if (size.channels != expectedChannels) {
            sendToErrorCallback("NNInference error in allocate: input channels mismatch");
            return false;
        }
    }
    const int channels = sizes[0].channels;
    model.setInputsSizes(std::move(sizes));
    const bool ok = model.calculateImageSizes(context.get(), device, channels, fixStrideOrigin);
    if (!ok)
        sendToErrorCallback(oclErrorLog.take());
    invalidateEveryLayer(model);
    return ok;
}

std::string NNInference::getNNEngineInformation(int* count)
{
    if (count)
        *count = deviceCount;
    return deviceDescription + "\nMemory needed: " + std::to_string(model.getImagesMemorySize() >> 20) + " Mb";
}
