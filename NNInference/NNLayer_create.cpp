// NNLayer: the layer's kernel objects, created by name from the model's
// program once it is built.
#include "NNInference/NNLayer.h"

#include "NNInference/nn_error_log.h"

#include <iterator>

namespace {

// Ops whose kernel count is fixed here, whatever an earlier step set.
int32_t fixedKernelCount(operationEnum op, int32_t current)
{
    switch (op) {
    case op_IIRB:
        return 2;
    case op_spli:
        return 1;
    case op_grpn:
        return 6;
    case op_SBlu:
        return 7;
    default:
        return current;
    }
}

} // namespace

void NNLayer::releaseKernels()
{
    for (ClKernel& kernel : kernels)
        if (kernel)
            NN_CHECK_CL(kernel.reset(), "NNLayer");
}

bool NNLayer::createKernel(std::string name, cl_context, cl_device_id, cl_program program)
{
    kernelCount = fixedKernelCount(operation, kernelCount);
    releaseKernels();
    if (kernelCount < 1 || kernelCount > int32_t(std::size(kernels))) {
        NNreportError("Kernel count " + std::to_string(kernelCount) + " for layer " + fourCCText(operation));
        return false;
    }
    bool allCreated = true;
    for (int32_t n = 0; n < kernelCount; ++n) {
        const std::string kernelName = kernelCount == 1 ? name : name + "_" + std::to_string(n);
        cl_int status = CL_SUCCESS;
        kernels[n].reset(clCreateKernel(program, kernelName.c_str(), &status));
        NN_CHECK_CL(status, "NNLayer");
        allCreated = allCreated && status == CL_SUCCESS;
    }
    return allCreated;
}
