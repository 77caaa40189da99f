// One layer of a network: its parameters from the model file, the read-only
// device copies of its arrays, its sizes from shape inference, its kernel
// sources and kernels.
//
// Members are lowerCamelCase, as the rest of the inference engine. The class
// has a small virtual interface (in slot order): read the parameter block,
// collect the kernel sources, compute the output size, run, and check that
// the kernels stay inside the buffers they are given. Subclasses set their
// own rules by overriding; which class an op code makes is decided once, in
// the layer registry (layer_registry.h).
#pragma once

#include "NNInference/nn_types.h"
#include "utils/cl_handle.h"

#include <CL/cl.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class ModelReader;
class NNImage;

// The prelude's function for an activation code, or null for a code outside
// the table.
const char* activationFunctionName(uint32_t activation);

class NNLayer {
public:
    explicit NNLayer(operationEnum op);
    virtual ~NNLayer();
    NNLayer(const NNLayer&) = delete;
    NNLayer& operator=(const NNLayer&) = delete;

    // Reads the op's parameter block and uploads the layer's arrays into
    // read-only buffers of `context`. Throws ModelFormatError for counts the
    // file cannot back and std::logic_error("Failed to init layer") for a
    // convolution whose arrays did not reach the device.
    virtual bool loadLayerFromStream(ModelReader& reader, const std::string& name, cl_context context,
                                     cl_device_id device, kernelDimensionsEnum dimensions);
    // Collects the sources of the layer's kernels under `name` (kernel<i>,
    // kernel<i>_<n>) and sets the default work-group size, inPlace,
    // kernelDimensions and kernelCount. False (reported) when the op has no
    // kernel.
    virtual bool loadKernel(cl_context context, cl_device_id device, std::string name);
    // Given the layers feeding this one (null for an unconnected slot), sets
    // the layer's sizes and returns true, or returns false to leave them to
    // the model's general rule.
    virtual bool calculateOutputSize(NNLayer* (&inputs)[10]);
    // One-input run of the layer's kernel: its arguments by op, then one
    // launch over the output (NNLayer_process.cpp).
    virtual bool processImages(NNImage& input, NNImage& output, cl_command_queue queue);
    // After the sizes are known: true when every kernel of the layer reads
    // and writes inside the images it is given; otherwise reports the cause
    // (naming layer `index`) and returns false.
    virtual bool checkKernelBounds(const NNImage* const (&inputImages)[10], int index) const;

    // Appends one kernel source (and a line feed) to kernelSource and names
    // it: KERNEL_NAME becomes `name` in the whole text. Sizes above 0 become
    // the layer's default work-group size.
    bool loadKernelFromString(std::string source, std::string name, cl_context context, cl_device_id device,
                              int localX, int localY);
    // The layer's text specialised for its sizes into `specialised`; false
    // (reported) when the layer has no kernel source. "none" and "inpu" have
    // no text and succeed.
    bool applyMacros(bool fixStrideOrigin, std::string& specialised);
    // The prelude's function for `activation` ("activationRelu", ...).
    std::string getActivationFunctionName();
    // Reads an activation code, refusing (ModelFormatError) one outside the
    // table: the code chooses a function of the program text.
    void readActivation(ModelReader& reader);

    // Creates the layer's kernels from `program`: `name` for a one-kernel
    // layer, `name`_0 ... for the slots of a layer with several. True only
    // when every kernel was created.
    bool createKernel(std::string name, cl_context context, cl_device_id device, cl_program program);
    // Releases every kernel of the layer.
    void releaseKernels();

    // Runs of two- and three-input layers ("add ", "Mix2", "conc", ...):
    // launched per output pixel whatever kernelDimensions says.
    bool processImages2Inputs(NNImage& input1, NNImage& input2, NNImage& output, cl_command_queue queue);
    bool processImages3Inputs(NNImage& input1, NNImage& input2, NNImage& input3, NNImage& output,
                              cl_command_queue queue);
    // Group normalisation ("grpn"): seven launches over six kernels and the
    // two scratch buffers (NNLayer_groupnorm.cpp).
    bool processImagesGroupNorm(NNImage& input, NNImage& output, cl_command_queue queue);
    // One launch of `kernel` over `image` with the geometry of `dimensions`;
    // a local size of 0 takes the layer's default. A launch the device
    // refuses for lack of resources or for its work-group size is retried
    // with smaller work-groups (NNLayer_execute.cpp).
    bool executeKernel(NNImage& image, cl_command_queue queue, cl_kernel kernel, int localX,
                       kernelDimensionsEnum dimensions, int localY);

    // Parameters.
    operationEnum operation;
    uint32_t activation = fourCC("line");
    int32_t inputs[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t filterWidth = 0, filterHeight = 0;
    int32_t inputChannels = 0, inputChannels2 = 0, inputChannels3 = 0;
    int32_t sourceWidth = 0, sourceHeight = 0;
    int32_t outputWidth = 0, outputHeight = 0, outputChannels = 0;
    int32_t strides = 1;
    int32_t dilationRate = 1;
    int32_t shapeWidth = 1, shapeHeight = 1, shapeChannels = 1;
    int32_t poolSize = 0;
    int32_t groups = 0;
    int32_t weightCount = 0, pointwiseCount = 0, biasCount = 0;
    kernelDimensionsEnum kernelDimensions = dimsNotSet;

    // Buffer planning (NNModel::manageColocations).
    int32_t consumerCount = 0, consumedCount = 0;

    // Run statistics.
    int32_t runCount = 0;
    float processingTime = 0.0f;

    int32_t colocationIndex = -1;
    int32_t splitStartChannel = 0;
    std::vector<float> floatArguments;
    int32_t intArgument = 0;
    bool cacheValid = false;
    bool isOutput = false;
    bool disabled = false;
    int32_t medianCoefficient = 256;
    bool inPlace = false;

    // Host copies of the arrays, and of the group-norm scratch.
    std::vector<float> weights, pointwiseWeights, biases;
    std::vector<float> groupSums, groupStats;

    // Device objects.
    ClKernel kernels[7];
    int32_t kernelCount = 1;
    ClMem weightsBuffer, pointwiseBuffer, biasBuffer;
    ClMem groupSumsBuffer, groupStatsBuffer;

    int32_t localWorkSizeX = 16, localWorkSizeY = 1;
    std::string kernelSource;

protected:
    // Uploads a host array into a new read-only buffer; the status is checked
    // and returned. An empty array uploads nothing and returns CL_SUCCESS.
    cl_int uploadArray(cl_context context, const std::vector<float>& values, ClMem& buffer);
    // The three i32 of a "Tile" or "Resh" record.
    void readTargetShape(ModelReader& reader, kernelDimensionsEnum dimensions);
    // The filter fields that open a "co2d", "depw" or "sepa" record: strides,
    // dilation (version 2 on), activation, output channels, filter width and
    // height, input channels.
    void readFilterHeader(ModelReader& reader);
    // Reports why layer `index` is refused and returns false.
    bool refuse(int index, const std::string& reason) const;
    // The shared kernel choice of loadKernel: the row of the op-code table.
    bool loadKernelRow(cl_context context, cl_device_id device, const std::string& name);
    // The common run of processImages2Inputs and processImages3Inputs: the
    // input buffers, the output buffer, the channel counts and the width,
    // then the float arguments.
    bool processImagesOfInputs(std::initializer_list<cl_mem> inputBuffers, NNImage& output, cl_command_queue queue);
};
