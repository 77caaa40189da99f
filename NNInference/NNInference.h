// The OpenCL runtime of one network: the device list, one context and one
// in-order queue on the chosen device, and the network itself.
//
// Life of a runtime (the back-end, ModelLogicOpenCL, drives it):
//   initialize            list the devices, take entry `deviceIndex`, create
//                         the context and the queue (NNInference.cpp)
//   loadModelFromMemory   read a model file into `model`
//   allocate              size the network for the input; the same width and
//                         height again cost nothing (NNInference_size.cpp)
//   predict               upload, run, read back; the result points into the
//                         network's own output (NNInference_predict.cpp)
//   freeOpenCL            release the network's device objects, the queue and
//                         the context; `initialize` may follow again
//
// Messages: sizing and prediction failures go to the runtime's message sink
// (`errorCallback`, the back-end's collected messages); device reports go to
// the error log (`oclErrorLog`). Debug lines go to "ailayers.log" while
// `logging` is on.
//
// One thread at a time uses a runtime.
#pragma once

#include "NNInference/DeviceList.h"
#include "NNInference/NNModel.h"
#include "NNInference/image_template.h"
#include "NNInference/nn_types.h"
#include "utils/cl_handle.h"

#include <CL/cl.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

// Where the test hook (injectDeviceFailureForTests, at the end) makes a
// device fail. PoCL cannot make one device fail while the next one works, so
// the fall-back tests make the runtime on one position of the device list
// fail on its own: its sizing (as if the buffers could not be created) or its
// prediction (as if a layer failed).
enum class InjectedDeviceFailure { none, sizing, prediction };

class NNInference {
public:
    // Touches no OpenCL object.
    NNInference() = default;
    ~NNInference();
    NNInference(const NNInference&) = delete;
    NNInference& operator=(const NNInference&) = delete;

    // --- Devices and context ------------------------------------------------

    // Lists, rates and sorts the devices into `devices` (best first), skipping
    // platform p when bit p of `platformSkipMask` is set. True when at least
    // one platform exists, even when no device qualified.
    bool getOpenCLDeviceList(std::vector<DEVICES>& devices, int platformSkipMask);
    // The list's order: true when `a` is rated higher than `b`.
    static bool sortByRating(const DEVICES& a, const DEVICES& b);
    // Lists the devices again and creates the context and the queue on entry
    // `deviceIndex` of that list. True when both exist. An index outside the
    // list is reported ("All devices failed for ...") and gives false.
    bool initialize(int deviceIndex, bool logging, std::string modelName, int platformSkipMask);
    // Releases the network's device objects, the queue and the context. The
    // device's names and description stay, so a caller can name the device
    // that was given up.
    void freeOpenCL();

    // --- Network --------------------------------------------------------------

    // Reads a model file held in memory. The bytes are not kept.
    bool loadModelFromMemory(const void* data, size_t size);
    // Sizes the network for one input; returns at once when it is already
    // sized for this width and height (channels are then not compared).
    bool allocate(int width, int height, int channels, bool fixStrideOrigin);
    // Sizes the network for one entry per input; returns at once when it is
    // already sized for these inputs (the first one's channels are then not
    // compared).
    bool allocateDifferentSizes(std::vector<image_sizes> sizes, bool fixStrideOrigin);
    // Why inputs of these shapes cannot be given to the loaded network, or
    // "". Only what holds on every device is checked, so a refused call
    // needs no other device: every input at least one pixel and channel and
    // within the network's int sizes, an input layer for each input, and
    // the channels each input layer takes. An unloaded network is not asked.
    std::string inputsRefusal(const std::vector<image_sizes>& inputs) const;

    // Predictions return the host copy of the last layer's image, owned by
    // the network and valid until the next prediction, sizing or unload; null
    // on failure. `verbose` is handed to the network's run.
    float* predict(const float* pixels, int width, int height, int channels, bool verbose);
    // The second input has the first one's shape.
    float* predict2Inputs(image_template<float> first, const float* second, bool verbose);
    float* predict3Inputs(image_template<float> first, image_template<float> second, image_template<float> third,
                          bool verbose);

    // Apply the per-layer override tables before a one-input prediction. An
    // entry naming a layer or slot outside the network throws out_of_range.
    void setArgumentsToModel();
    void setLayerDisabled();
    void setLayerInputsToModel();

    // `deviceDescription`, then "\nMemory needed: " and the MiB the network's
    // images take. `deviceCount`, when given, receives the listed devices.
    std::string getNNEngineInformation(int* deviceCount);

    // --- State ----------------------------------------------------------------

    bool initialized = false;
    bool logging = false;
    ClContext context;
    ClQueue queue;
    PlatformIds platforms{};
    cl_device_id device = nullptr;
    std::string deviceDescription;
    // vendor + " - " + device name of the chosen device.
    std::string deviceName;
    std::string modelName;
    NNModel model;
    int32_t deviceCount = 0;

    // Per-layer overrides (layer × 16 + slot keys). Nothing in the product
    // fills them; they stay as hooks for tools that tune a network.
    std::map<int, float> layerFloatArguments;
    std::map<int, int> layerIntArguments;
    std::unordered_map<int, int> layerInputs;
    std::unordered_map<int, bool> disabledLayers;

private:
    void debugLine(const std::string& text) const;
    // The checks every prediction makes after its inputs: channel count,
    // sizing, and every input's shape against the image it is uploaded
    // into, so an upload never reads past the caller's pixels. Each failure
    // is sent to the message sink.
    bool readyToPredict(const std::vector<image_sizes>& inputs);
    // Runs the network and reads its output back; with `reportFailures` a
    // failed run or read also goes to the message sink.
    float* runAndReadBack(const std::function<bool()>& run, bool reportFailures);
    // Position of the chosen device in the list of the last initialize; -1
    // when none was chosen. Only the test hook below reads it.
    int listPosition_ = -1;
    // True when the test hook makes this device fail at `stage`; the
    // injected failure is reported to the error log like a real one.
    bool injectedFailure(InjectedDeviceFailure stage) const;
};

// Console helper of the runtime, for command-line tools: prints `message`
// and the error log, waits for a number on standard input and empties the
// error log.
void OCLConsoleMessage(std::string message);

// Test hook: from now on, a runtime whose device sits at `listPosition` of
// its device list fails at `failure`. Program-wide; -1 or `none` turns it
// off. Never called by the product.
void injectDeviceFailureForTests(int listPosition, InjectedDeviceFailure failure);
