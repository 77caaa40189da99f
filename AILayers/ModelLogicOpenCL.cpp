// The OpenCL back-end: construction, loading, unloading, the predictions
// with their fall-back to the next device, and the network queries.
#include "AILayers/ModelLogicOpenCL.h"

#include "NNInference/nn_error_log.h"
#include "utils/debug_log.h"
#include "utils/settings_store.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The number of devices a runtime would list with `platformSkipMask`, found
// without reports or debug lines: the runtime's own listing follows at once
// and reports what there is to report.
size_t countDevices(int platformSkipMask)
{
    std::vector<DEVICES> devices;
    PlatformIds platforms{};
    listOpenCLDevices(devices, platformSkipMask, platforms, DeviceListSinks{});
    return devices.size();
}

// Sizes beyond the int range turn negative and are refused as such.
image_sizes shapeOf(unsigned int width, unsigned int height, unsigned int channels)
{
    return image_sizes{int32_t(width), int32_t(height), int32_t(channels)};
}

image_template<float> viewOf(const float* pixels, unsigned int width, unsigned int height, unsigned int channels)
{
    image_template<float> view;
    view.width = static_cast<int>(width);
    view.height = static_cast<int>(height);
    view.channels = static_cast<int>(channels);
    view.data = const_cast<float*>(pixels);
    return view;
}

} // namespace

ModelLogicOpenCL::ModelLogicOpenCL() = default;

ModelLogicOpenCL::ModelLogicOpenCL(int index, std::string name)
    : deviceIndex(index), modelName(std::move(name))
{
    errorCallback.store(&collectErrorMessage);
    const bool logging = getFromReg("AIlayers", "logging", "0") == "1";
    // The host constructs back-ends while it loads; a corrupt setting must
    // not take it down, so it reads as no mask here.
    const int skipMask = getFromRegIntOr("AIlayers", "OpenCLPlatformSkip", 0);
    // An index past the end of the list is clamped here and only here: the
    // fall-back relies on the end of the list to stop. A negative one (a
    // damaged setting) names no device either.
    if (deviceIndex < 0 || (deviceIndex > 0 && static_cast<size_t>(deviceIndex) >= countDevices(skipMask)))
        deviceIndex = 0;
    inference.initialize(deviceIndex, logging, modelName, skipMask);
}

ModelLogicOpenCL::~ModelLogicOpenCL()
{
    inference.freeOpenCL();
}

void ModelLogicOpenCL::debugLine(const std::string& text) const
{
    if (globalLogging.load())
        addLineToTempLog("ailayers.log", text);
}

bool ModelLogicOpenCL::initModel(const char* data, unsigned int size, std::string first, std::string second)
{
    firstText = std::move(first);
    secondText = std::move(second);
    // Kept for reloading on another device; the caller's bytes may be freed.
    modelData.reset();
    modelSize = size;
    if (data) {
        try {
            modelData.emplace(data, data + size);
        } catch (const std::bad_alloc&) {
            modelSize = 0;
            collectErrorMessage("Not enough memory to keep the model (" + std::to_string(size) + " bytes)\n");
            return false;
        }
    }
    return loadKeptModel();
}

bool ModelLogicOpenCL::initModelNextDevice()
{
    debugLine(" initModelNextDevice " + std::to_string(deviceIndex));
    return loadKeptModel();
}

bool ModelLogicOpenCL::loadKeptModel()
{
    const char* bytes = modelData ? modelData->data() : nullptr;
    // An empty file is still a file: the reader reports it.
    static const char empty = 0;
    if (modelData && modelData->empty())
        bytes = &empty;
    const bool ok = inference.loadModelFromMemory(bytes, modelData ? modelData->size() : 0);
    if (ok) {
        loaded = true;
        inference.model.name = networkName;
    }
    return ok;
}

void ModelLogicOpenCL::deallocate()
{
    if (!loaded)
        return;
    debugLine(" ModelLogicOpenCL deallocating");
    inference.model.unload();
    inference.model.sizesCalculated = false;
    debugLine(" ModelLogicOpenCL Model Unloaded");
}

int ModelLogicOpenCL::outputLayerChannels() const
{
    const NNModel& model = inference.model;
    return model.layers.empty() ? 0 : model.layers.back()->outputChannels;
}

void ModelLogicOpenCL::recordOutputSize(bool produced)
{
    const NNModel& model = inference.model;
    if (!produced || model.images.empty() || !model.images.back()) {
        lastOutputSize_ = image_sizes{};
        return;
    }
    const NNImage& output = *model.images.back();
    lastOutputSize_ = sizesOf(output);
}

image_sizes ModelLogicOpenCL::getLastOutputSize() const
{
    return lastOutputSize_;
}

float* ModelLogicOpenCL::refuseCall(const std::string& reason, const std::vector<image_sizes>& inputs)
{
    std::string shapes;
    for (const image_sizes& input : inputs)
        shapes += (shapes.empty() ? "" : ", ") + shapeText(input);
    collectErrorMessage("Prediction refused: " + reason + " (" + modelName + ", inputs " + shapes + ")\n");
    debugLine(" ModelLogicOpenCL RunModel refused: " + reason);
    return nullptr;
}

float* ModelLogicOpenCL::runWithFallback(int* outChannels, const std::vector<image_sizes>& inputs, bool pixelsGiven,
                                         const std::function<bool()>& size, const std::function<float*()>& predict,
                                         BadSetting badSetting)
{
    int ignoredChannels = 0;
    if (!outChannels)
        outChannels = &ignoredChannels;
    *outChannels = 0;
    lastOutputSize_ = image_sizes{};
    std::string lastDevice;
    if (!pixelsGiven)
        return refuseCall("no pixels given", inputs);

    for (;;) {
        if (inference.initialized) {
            if (lastDevice != inference.deviceName) {
                oclErrorLog.setPendingHeader(modelName + " " + inference.deviceName);
                lastDevice = inference.deviceName;
            }
            // Asked of the loaded network, so only on a device that has it.
            const std::string refusal = inference.inputsRefusal(inputs);
            if (!refusal.empty())
                return refuseCall(refusal, inputs);
            if (size()) {
                *outChannels = outputLayerChannels();
                float* result = predict();
                debugLine(" inference predict returned " + std::to_string(result ? 1 : 0));
                if (result) {
                    recordOutputSize(true);
                    return result;
                }
            } else if (inference.model.shapesRefused) {
                return refuseCall("the network's layers refuse these sizes", inputs);
            }
        }

        deallocate();
        inference.freeOpenCL();
        if (!switchingEnabled) {
            debugLine(" ModelLogicOpenCL RunModel failed because switching disabled");
            return nullptr;
        }
        // Read before anything moves on: should the setting throw, the next
        // call still finds the runtime released and goes on from here.
        const int skipMask = badSetting == BadSetting::propagate
                                 ? getFromRegInt("AILayers", "OpenCLPlatformSkip", 0)
                                 : getFromRegIntOr("AILayers", "OpenCLPlatformSkip", 0);
        debugLine(" ModelLogicOpenCL RunModel Switching to next device");
        deviceIndex += 1;
        oclErrorLog.append("\n" + inference.deviceName + " - Failed.\n");
        if (!inference.initialize(deviceIndex, inference.logging, inference.modelName, skipMask)) {
            deviceIndex = -1;
            return nullptr;
        }
        oclErrorLog.append("Switched to : ");
        // A failed reload fails the next sizing, which moves on again.
        initModelNextDevice();
        // A second device of the same name: its reports need no new header.
        if (lastDevice == inference.deviceName)
            oclErrorLog.setPendingHeader("");
        debugLine(" Going to try again");
    }
}

float* ModelLogicOpenCL::runModel(const float* pixels, unsigned int width, unsigned int height, unsigned int channels,
                                  int* outChannels)
{
    return runOneInput(pixels, width, height, channels, outChannels, BadSetting::propagate);
}

float* ModelLogicOpenCL::runOneInput(const float* pixels, unsigned int width, unsigned int height,
                                     unsigned int channels, int* outChannels, BadSetting badSetting)
{
    debugLine(" ModelLogicOpenCL RunModel " + std::to_string(width));
    return runWithFallback(
        outChannels, {shapeOf(width, height, channels)}, pixels != nullptr,
        [&] { return inference.allocate(int(width), int(height), int(channels), false); },
        [&] { return inference.predict(pixels, int(width), int(height), int(channels), false); }, badSetting);
}

float* ModelLogicOpenCL::runModel2Inputs(const float* first, const float* second, unsigned int width,
                                         unsigned int height, unsigned int channels, int* outChannels)
{
    debugLine(" ModelLogicOpenCL RunModel2Inputs " + std::to_string(width));
    const image_sizes shape = shapeOf(width, height, channels);
    return runWithFallback(
        outChannels, {shape, shape}, first && second,
        [&] { return inference.allocate(int(width), int(height), int(channels), false); },
        [&] { return inference.predict2Inputs(viewOf(first, width, height, channels), second, false); },
        BadSetting::useDefault);
}

float* ModelLogicOpenCL::runModel3Inputs(image_template<float> first, image_template<float> second,
                                         image_template<float> third, int* outChannels)
{
    debugLine(" ModelLogicOpenCL RunModel3Inputs " + first.shape());
    const std::vector<image_sizes> sizes = {sizesOf(first), sizesOf(second), sizesOf(third)};
    return runWithFallback(
        outChannels, sizes, first.data && second.data && third.data,
        [&] { return inference.allocateDifferentSizes(sizes, true); },
        [&] { return inference.predict3Inputs(first, second, third, false); }, BadSetting::useDefault);
}

float* ModelLogicOpenCL::runModelAsync(const float* pixels, unsigned int width, unsigned int height,
                                       unsigned int channels, int* outChannels, bool& done)
{
    done = false;
    float* result = runOneInput(pixels, width, height, channels, outChannels, BadSetting::useDefault);
    done = result != nullptr;
    return result;
}

float* ModelLogicOpenCL::runModel(const float* pixels, unsigned int width, unsigned int height, unsigned int channels,
                                  int* outChannels, bool, float)
{
    int ignoredChannels = 0;
    if (!outChannels)
        outChannels = &ignoredChannels;
    *outChannels = 0;
    lastOutputSize_ = image_sizes{};
    if (!loaded)
        return nullptr;
    // Three channels, whatever `channels` says: this pass serves RGB input.
    inference.allocate(int(width), int(height), 3, false);
    const int channelsOut = outputLayerChannels();
    const float* output = inference.predict(pixels, int(width), int(height), int(channels), false);
    if (!output)
        return nullptr;

    const NNImage& image = *inference.model.images.back();
    const size_t wanted = size_t(width) * height * size_t(std::max(channelsOut, 0));
    // The network's output may be smaller than its input (strided layers):
    // copy what it holds and no further.
    const size_t available = std::min<size_t>(size_t(std::max<int64_t>(image.size(), 0)), image.hostData.size());
    float* copy = new (std::nothrow) float[wanted];
    if (!copy)
        return nullptr;
    const size_t copied = std::min(wanted, available);
    std::copy_n(output, copied, copy);
    std::fill(copy + copied, copy + wanted, 0.0f);
    *outChannels = channelsOut;
    recordOutputSize(true);
    return copy;
}

std::string ModelLogicOpenCL::getNNEngineInformation(const char*, int* deviceCount)
{
    return inference.getNNEngineInformation(deviceCount);
}

bool ModelLogicOpenCL::isLoaded()
{
    return loaded;
}

uint32_t ModelLogicOpenCL::getModelTimestamp()
{
    return inference.model.layerCount != 0 ? inference.model.timestamp : 0;
}

int ModelLogicOpenCL::getInputChannelCount()
{
    return inference.model.layerCount == 0 ? 3 : inference.model.getInputChannelCount(0);
}

size_t ModelLogicOpenCL::getModelRAM()
{
    return inference.model.sizesCalculated ? inference.model.getImagesMemorySize() : 0;
}

void ModelLogicOpenCL::invalidateCache()
{
    for (auto& layer : inference.model.layers)
        layer->cacheValid = false;
}

bool ModelLogicOpenCL::getModelOutput(image_template<float>& output, int index)
{
    output = inference.model.getOutputBuffer2(inference.queue.get(), index);
    return output.data != nullptr;
}
