// What the runtime asks of a network: its input channels and the device
// memory its images take.
#include "NNInference/NNModel.h"

int NNModel::getInputChannelCount(int input) const
{
    // Input layers come first in the file; the counter steps past one input
    // layer after another until it reaches input `input`.
    int remaining = input;
    for (const auto& layer : layers) {
        if (remaining == 0 && layer->outputChannels > 0)
            return layer->outputChannels;
        if (layer->operation == op_inpu)
            --remaining;
    }
    return 3;
}

size_t NNModel::getImagesMemorySize() const
{
    size_t bytes = 0;
    for (const auto& image : images) {
        if (image && image->ownsBuffer)
            bytes += size_t(image->size()) * sizeof(float);
    }
    return bytes;
}
