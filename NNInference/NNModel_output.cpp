// The runtime's view of one of the network's outputs.
#include "NNInference/NNModel.h"

image_template<float> NNModel::getOutputBuffer2(cl_command_queue queue, int output)
{
    image_template<float> view;
    if (static_cast<unsigned>(output) >= outputLayers.size())
        return view;
    // The reader checked the index against the layers, but the images exist
    // only while the network is sized.
    const int32_t index = outputLayers[static_cast<size_t>(output)];
    if (index < 0 || static_cast<size_t>(index) >= images.size() || !images[static_cast<size_t>(index)])
        return view;
    NNImage& image = *images[static_cast<size_t>(index)];
    // A failed read leaves the host copy as it was; the view is handed out
    // all the same, as callers of this query expect.
    image.readFromGPU(queue, nullptr);
    // Never a view that promises more samples than the host copy holds.
    if (image.size() <= 0 || image.hostData.size() < static_cast<size_t>(image.size()))
        return view;
    view.width = image.width;
    view.height = image.height;
    view.channels = image.channels;
    view.data = image.hostData.data();
    return view;
}
