// A loaded network: its layers in file order, one output image per layer,
// the sizes of its inputs, the layers whose outputs are its results, and the
// one OpenCL program that holds every layer's kernels.
//
// Life of a model:
//   loadModelFromStream   read the file: layers, parameters, read-only
//                         buffers, kernel sources (NNModel_load.cpp)
//   setInputsSizes        the input sizes for the next shape inference
//   calculateImageSizes   sizes and images of every layer, refusing sizes a
//                         kernel would overrun (NNModel_shapes.cpp)
//     compileKernels      the program for those sizes (NNModel_compile.cpp)
//     manageColocations   which layers share a device buffer, then the
//                         buffers themselves (NNModel_buffers.cpp)
//   unload                back to empty; another file can be read
#pragma once

#include "NNInference/NNImage.h"
#include "NNInference/NNLayer.h"
#include "NNInference/cl_handle.h"
#include "NNInference/nn_types.h"

#include <CL/cl.h>

#include <istream>
#include <memory>
#include <string>
#include <vector>

class NNModel {
public:
    NNModel() = default;
    ~NNModel();
    NNModel(const NNModel&) = delete;
    NNModel& operator=(const NNModel&) = delete;

    // Destroys the layers (with their buffers and kernels) and the images,
    // sets layerCount to 0 and releases the program.
    void unload();
    // Destroys every image; each owner releases its buffer once.
    void freeImages();

    // Reads one model file; true when every record was read and accepted.
    // A null context or device gives false with nothing read or reported.
    // Every failure is reported and leaves the model unloaded.
    bool loadModelFromStream(cl_context context, cl_device_id device, std::istream& stream);

    // One size given for a model of several inputs serves all of them.
    void setInputsSizes(std::vector<image_sizes> sizes);

    // Shape inference, kernel specialisation and buffer creation for the
    // sizes of setInputsSizes; `channels` is the channel count of the image
    // the runtime was given. True, with sizesCalculated, when every layer
    // was sized and every buffer created.
    bool calculateImageSizes(cl_context context, cl_device_id device, int channels, bool fixStrideOrigin);

    // The program of the model for its current sizes and the kernels of
    // every layer.
    bool compileKernels(cl_context context, cl_device_id device, bool fixStrideOrigin);
    // The program text: the activation prelude and every layer's specialised
    // text in layer order. False (reported) when the layers cannot give one.
    bool assembleProgramText(bool fixStrideOrigin, std::string& text);

    // Plans which layers share one device buffer; always true.
    bool manageColocations();

    // Channels of network input `input`: the first layer's output channels
    // for input 0; 3 when the network cannot tell (NNModel_queries.cpp).
    int getInputChannelCount(int input) const;
    // Bytes of device memory the images with a buffer of their own take.
    size_t getImagesMemorySize() const;

    std::vector<std::unique_ptr<NNLayer>> layers;
    std::vector<std::unique_ptr<NNImage>> images;
    std::vector<image_sizes> inputSizes;
    int32_t layerCount = 0;
    uint32_t timestamp = 0;
    uint32_t inputCount = 0;
    bool sizesCalculated = false;
    int32_t inputHeight = 0, inputWidth = 0;
    float processingTime = 0.0f;
    int32_t processingCount = 0;
    ClProgram program;
    std::string name = "AILayers";
    std::string logFileName;
    bool useProgramCache = true;
    std::vector<int32_t> outputLayers;
    int32_t bufferCount = 0;

private:
    // The body of calculateImageSizes.
    bool inferSizes(cl_context context, cl_device_id device, int channels, bool fixStrideOrigin);
    // The device scratch of a group-norm layer and its host copies.
    bool createGroupNormScratch(NNLayer& layer, int index, int32_t width, cl_context context);
    // The size of layer i from the layers before it (the general rule).
    bool applyGeneralShapeRule(int index, int channels, size_t& nextInputEntry, cl_context context);
    // Creates the buffers of the plan: one per owning image.
    bool createImageBuffers(cl_context context);
    // Follows the sharing links from `index` to the layer owning the buffer.
    int rootOf(int index) const;
    void debugLine(const std::string& text) const;
};
