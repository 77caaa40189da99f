// NNLayer: running a layer's kernel.
//
// Kernel execution is not part of this build yet: a run reports that and
// fails, so nothing is launched with arguments that were never set.
#include "NNInference/NNLayer.h"

#include "NNInference/nn_error_log.h"

bool NNLayer::processImages(NNImage&, NNImage&, cl_command_queue)
{
    NNreportError("Layer execution is not available for " + fourCCText(operation));
    return false;
}
