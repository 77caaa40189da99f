// ModelLogic: the interface through which the inference facade uses a model
// back-end. ModelLogicOpenCL (ModelLogicOpenCL.h) is its one implementation.
//
// Virtual operations, in slot order; the base body is given where there is
// one, the rest are pure:
//    0, 1  destructor
//    2  initModel            load a model file
//    3  deallocate           unload the network; the device stays
//    4  runModel             one input, with fall-back to the next device
//    5  runModel2Inputs      two inputs of one shape
//    6  runModel3Inputs      three inputs, each its own shape
//    7  runModelAsync        as 4, and `done` tells that a result came
//    8  runModel (7 args)    one pass, no fall-back; the caller owns the copy
//    9  getNNEngineInformation
//   10  getErrorText         the collected messages of every back-end
//   11  isLoaded
//   12  getModelTimestamp    0
//   13  getInputChannelCount 3
//   14  getModelRAM          0
//   15  invalidateCache      nothing
//   16  getModelOutput       false
//   17  getLastOutputSize    no size
//
// Results of 4 to 7 point into the back-end's own output: valid until the
// next prediction, sizing or unload of the same back-end, never freed by the
// caller. `outChannels` is 0 on entry and the output's channel count after a
// successful sizing, so test the pointer first. getLastOutputSize tells the
// width, height and channels of the network's output in the last prediction,
// so a caller can refuse an output of another size than it expects (a network
// that changes the size returns fewer or more pixels than it was given).
#pragma once

#include "NNInference/image_template.h"
#include "NNInference/nn_types.h"

#include <cstddef>
#include <cstdint>
#include <string>

class ModelLogic {
public:
    ModelLogic() = default;
    // The arguments are not used; the facade's constructors pass them on.
    ModelLogic(int, std::string) {}
    virtual ~ModelLogic() = default;
    ModelLogic(const ModelLogic&) = delete;
    ModelLogic& operator=(const ModelLogic&) = delete;

    // Reads a model file from `data`; true when the network was loaded. The
    // two texts are kept and not used.
    virtual bool initModel(const char* data, unsigned int size, std::string first, std::string second) = 0;
    virtual void deallocate() = 0;
    virtual float* runModel(const float* pixels, unsigned int width, unsigned int height, unsigned int channels,
                            int* outChannels) = 0;
    virtual float* runModel2Inputs(const float* first, const float* second, unsigned int width, unsigned int height,
                                   unsigned int channels, int* outChannels) = 0;
    virtual float* runModel3Inputs(image_template<float> first, image_template<float> second,
                                   image_template<float> third, int* outChannels) = 0;
    virtual float* runModelAsync(const float* pixels, unsigned int width, unsigned int height, unsigned int channels,
                                 int* outChannels, bool& done) = 0;
    // Returns a new array of width × height × *outChannels floats that the
    // caller frees with delete[]; null (and 0 channels) on failure.
    virtual float* runModel(const float* pixels, unsigned int width, unsigned int height, unsigned int channels,
                            int* outChannels, bool, float) = 0;
    virtual std::string getNNEngineInformation(const char* productName, int* deviceCount) = 0;
    // Returns the collected messages and empties them.
    virtual std::string getErrorText() = 0;
    virtual bool isLoaded() = 0;
    virtual uint32_t getModelTimestamp() { return 0; }
    virtual int getInputChannelCount() { return 3; }
    virtual size_t getModelRAM() { return 0; }
    // Every layer runs again on the next prediction.
    virtual void invalidateCache() {}
    // A view of output `index` of the network after reading it back; true
    // when it holds data. The caller does not free it.
    virtual bool getModelOutput(image_template<float>& output, int index)
    {
        (void)output;
        (void)index;
        return false;
    }
    // Width, height and channels of the network's output in the last
    // prediction through slots 4 to 8; all 0 when that prediction failed.
    virtual image_sizes getLastOutputSize() const { return image_sizes{}; }

    // A failed prediction moves on to the next device.
    bool switchingEnabled = true;
    // The product's title, given by the facade.
    std::string productName;
};
