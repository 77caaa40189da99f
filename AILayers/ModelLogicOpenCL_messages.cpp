// The back-ends' collected messages and the runtime's message sink.
#include "AILayers/ModelLogicOpenCL.h"

#include "NNInference/nn_error_log.h"

CollectedMessages modelLogicErrorMessage;

void collectErrorMessage(std::string message)
{
    // A message that ends its line gets an empty line after it; one that
    // does not runs on into the next.
    if (!message.empty() && message.back() == '\n')
        message += '\n';
    modelLogicErrorMessage.append(message);
}

std::string ModelLogicOpenCL::getErrorText()
{
    std::string text = modelLogicErrorMessage.take();
    const std::string log = oclErrorLog.take();
    if (!log.empty())
        text += "\n" + log;
    return text;
}
