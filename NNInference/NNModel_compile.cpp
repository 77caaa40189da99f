// NNModel: building the model's program for its device.
//
// For now the program text is specialised and checked but not built: the
// device program and its cache come with kernel execution.
#include "NNInference/NNModel.h"

bool NNModel::compileKernels(cl_context, cl_device_id, bool fixStrideOrigin)
{
    std::string text;
    return assembleProgramText(fixStrideOrigin, text);
}
