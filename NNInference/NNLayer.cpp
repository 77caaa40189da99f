/*
 * Holds what the base NNLayer shares with every subclass: a destructor that releases the layer's
 * device buffers and kernels with their status checked, the upload of a host array into a
 * read-only buffer, the refusal report, and a default output-size rule that leaves the sizes to
 * the model's general rule.
 */
#include "NNInference/NNLayer.h"

#include "NNInference/nn_error_log.h"

NNLayer::NNLayer(operationEnum op) : operation(op) {}

NNLayer::~NNLayer()
{
    // Only non-null handles are released, so a layer that never loaded frees nothing.
    for (ClMem* buffer : {&weightsBuffer, &pointwiseBuffer, &biasBuffer, &groupSumsBuffer, &groupStatsBuffer})
        if (*buffer)
            NN_CHECK_CL(buffer->reset(), "NNLayer");
    for (ClKernel& kernel : kernels)
        if (kernel)
            NN_CHECK_CL(kernel.reset(), "NNLayer");
}

cl_int NNLayer::uploadArray(cl_context context, const std::vector<float>& values, ClMem& buffer)
{
    if (values.empty())
        return CL_SUCCESS;
    cl_int status = CL_SUCCESS;
    // The host array is only read: CL_MEM_COPY_HOST_PTR copies it.
    buffer.reset(clCreateBuffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, values.size() * sizeof(float),
                                const_cast<float*>(values.data()), &status));
    NN_CHECK_CL(status, "NNLayer");
    return status;
}

bool NNLayer::refuse(int index, const std::string& reason) const
{
    NNreportError("Layer " + std::to_string(index) + " " + fourCCText(operation) + " refused: " + reason);
    return false;
}

bool NNLayer::calculateOutputSize(NNLayer* (&)[10])
{
    return false;
}
