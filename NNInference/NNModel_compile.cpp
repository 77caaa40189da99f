// NNModel: the model's program for its current sizes and the kernels of every
// layer. A compile for new sizes replaces the program and every kernel of the
// previous one.
#include "NNInference/NNModel.h"

#include "NNInference/nn_error_log.h"

bool NNModel::compileKernels(cl_context context, cl_device_id device, bool fixStrideOrigin)
{
    // Kernels keep their program alive: both go, so an earlier program is
    // never kept by a layer the new compile does not reach.
    for (const std::unique_ptr<NNLayer>& layer : layers)
        layer->releaseKernels();
    if (program)
        NN_CHECK_CL(program.reset(), "NNModel");

    std::string text;
    if (!assembleProgramText(fixStrideOrigin, text))
        return false;
    if (!createProgram(text, context, device)) {
        NNreportError("Error creating program\n");
        return false;
    }
    for (size_t i = 0; i < layers.size(); ++i) {
        NNLayer& layer = *layers[i];
        if (layer.operation == op_none || layer.operation == op_inpu)
            continue;
        if (!layer.createKernel("kernel" + std::to_string(i), context, device, program.get())) {
            NNreportError("Error creating kernel");
            return false;
        }
    }
    return true;
}
