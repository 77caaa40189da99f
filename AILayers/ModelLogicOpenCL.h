// ModelLogicOpenCL: the model back-end that runs a network on OpenCL through
// its runtime (NNInference), keeps the model file for reloading, collects the
// engine's messages and falls back to the next device of the rated list when
// a device fails.
//
// Prediction with fall-back (slots 4 to 7):
//   size and run on the current device          the network's output, or
//   on failure: unload, release the device,
//     take the next position of the device list (listed again), create its
//     context and queue, reload the model from the kept bytes, try again
//   past the end of the list: null, deviceIndex -1; the next prediction
//     starts again at position 0
// The error log then reads: the failed device's reports, "\n" + its name +
// " - Failed.\n", "Switched to : ", the next device's reports.
//
// Inputs the network cannot take (missing pixels, sizes below one, more
// inputs than input layers, other channel counts, shapes its layers refuse)
// are the caller's fault, not the device's: such a call is refused with its
// own message ("Prediction refused: ...") and leaves the device, the loaded
// model and the position in the device list as they were.
//
// The back-end keeps its own copy of the model file, so the caller may free
// or replace its bytes once initModel returns.
//
// One thread at a time uses a back-end; the collected messages are guarded,
// because the host's thread empties them while a prediction thread reports.
#pragma once

#include "AILayers/ModelLogic.h"
#include "AILayers/collected_messages.h"
#include "NNInference/NNInference.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class ModelLogicOpenCL : public ModelLogic {
public:
    // Every field at its initial value; touches no device and no setting.
    ModelLogicOpenCL();
    // Reads the settings "AIlayers"/"logging" and "AIlayers"/"OpenCLPlatformSkip"
    // and initializes the runtime on `deviceIndex`; an index past the end of
    // the device list selects position 0. A back-end without a device is
    // still made: its first prediction tries the next devices. Makes
    // collectErrorMessage the runtime's message sink.
    ModelLogicOpenCL(int deviceIndex, std::string modelName);
    ~ModelLogicOpenCL() override;

    bool initModel(const char* data, unsigned int size, std::string first, std::string second) override;
    void deallocate() override;
    // A stored "AILayers"/"OpenCLPlatformSkip" that is not a number throws
    // (std::invalid_argument, std::out_of_range) when the prediction moves to
    // the next device; the tiled prediction reports it. The other forms take
    // such a setting as 0.
    float* runModel(const float* pixels, unsigned int width, unsigned int height, unsigned int channels,
                    int* outChannels) override;
    float* runModel2Inputs(const float* first, const float* second, unsigned int width, unsigned int height,
                           unsigned int channels, int* outChannels) override;
    float* runModel3Inputs(image_template<float> first, image_template<float> second, image_template<float> third,
                           int* outChannels) override;
    float* runModelAsync(const float* pixels, unsigned int width, unsigned int height, unsigned int channels,
                         int* outChannels, bool& done) override;
    // The copy holds width × height × *outChannels floats; what the network's
    // output does not cover is 0.
    float* runModel(const float* pixels, unsigned int width, unsigned int height, unsigned int channels,
                    int* outChannels, bool, float) override;
    std::string getNNEngineInformation(const char* productName, int* deviceCount) override;
    std::string getErrorText() override;
    bool isLoaded() override;
    uint32_t getModelTimestamp() override;
    int getInputChannelCount() override;
    size_t getModelRAM() override;
    void invalidateCache() override;
    bool getModelOutput(image_template<float>& output, int index) override;
    image_sizes getLastOutputSize() const override;
    // Reloads the kept model file on the current device.
    virtual bool initModelNextDevice();

    // The caller's model file, copied; empty until initModel is given bytes.
    std::optional<std::vector<char>> modelData;
    uint32_t modelSize = 0;
    // Position of the current device in the rated list; -1 once the list is
    // exhausted.
    int32_t deviceIndex = 0;
    // Copied into the network's name after every successful load.
    std::string networkName;
    // The network's name in the error log's header ("segmentationMirevo").
    std::string modelName;
    NNInference inference;
    // Set by every successful load; nothing clears it.
    bool loaded = false;
    std::string firstText;
    std::string secondText;

private:
    // A stored skip mask that is not a number: thrown to the caller, or read
    // as 0 where no caller would catch it.
    enum class BadSetting { propagate, useDefault };

    // The fall-back loop of slots 4 to 7: `size` and `predict` make one
    // attempt on the current device with inputs of the shapes `inputs`;
    // `pixelsGiven` tells whether every input has its pixels.
    float* runWithFallback(int* outChannels, const std::vector<image_sizes>& inputs, bool pixelsGiven,
                           const std::function<bool()>& size, const std::function<float*()>& predict,
                           BadSetting badSetting);
    // One input through the fall-back loop (runModel and runModelAsync).
    float* runOneInput(const float* pixels, unsigned int width, unsigned int height, unsigned int channels,
                       int* outChannels, BadSetting badSetting);
    // Reports why the call is refused; the result the caller gets (null).
    float* refuseCall(const std::string& reason, const std::vector<image_sizes>& inputs);
    bool loadKeptModel();
    int outputLayerChannels() const;
    void recordOutputSize(bool produced);
    void debugLine(const std::string& text) const;

    image_sizes lastOutputSize_{};
};

// The collected messages of every back-end of the program: getErrorText of
// any back-end returns and empties them.
extern CollectedMessages modelLogicErrorMessage;

// The runtime's message sink while a back-end exists: appends `message`,
// with one more line feed when it ends in one, so that messages that end a
// line stand apart by an empty line and others run on.
void collectErrorMessage(std::string message);
