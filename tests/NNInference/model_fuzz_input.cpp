/*
 * Reads a model from the raw fuzz bytes and sizes it for one 8 x 8 x 3 input. Only when both steps
 * succeed does it upload a uniform 0.5 image and run the model once on a fresh queue. The error
 * log is cleared after every input, so messages never pile up across inputs.
 */
#include "tests/NNInference/model_fuzz_input.h"

#include "NNInference/NNModel.h"
#include "NNInference/nn_error_log.h"
#include "utils/cl_handle.h"

#include <sstream>
#include <string>
#include <vector>

bool readSizeAndRunModel(cl_context context, cl_device_id device, const uint8_t* data, size_t size)
{
    constexpr int kSide = 8;
    NNModel model;
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    bool ok = model.loadModelFromStream(context, device, stream);
    if (ok) {
        model.setInputsSizes({{kSide, kSide, 3}});
        ok = model.calculateImageSizes(context, device, 3, false);
    }
    // The input layer may take other channels than the three asked for:
    // the upload fills its image, whatever its size.
    if (ok && !model.images.empty() && model.images[0]->size() >= 0) {
        cl_int status = CL_SUCCESS;
        ClQueue queue(clCreateCommandQueue(context, device, 0, &status));
        const std::vector<float> pixels(size_t(model.images[0]->size()) + 1, 0.5f);
        // clFinish waits for the queued kernels, so the run completes within this input and its
        // status counts in the result.
        ok = queue && model.processImage(queue.get(), pixels.data(), false) && clFinish(queue.get()) == CL_SUCCESS;
    }
    oclErrorLog.clear();
    return ok;
}
