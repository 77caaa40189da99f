/*
 * Tile layer. The target shape comes from the stream and becomes the output. Shape inference
 * records the input's width, height and channels, which the kernel uses for its modulo indexing.
 * The bound check refuses an input with any zero size or with fewer values than those recorded
 * sizes.
 */
#include "NNInference/NNLayer_Tile.h"

#include "NNInference/NNImage.h"

bool NNLayer_Tile::loadLayerFromStream(ModelReader& reader, const std::string&, cl_context, cl_device_id,
                                       kernelDimensionsEnum dimensions)
{
    readTargetShape(reader, dimensions);
    return true;
}

bool NNLayer_Tile::calculateOutputSize(NNLayer* (&inputs)[10])
{
    if (!inputs[0])
        return false; // the general rule reports the missing input
    // These source sizes are recorded here. They are read again by the bound check and by the
    // kernel macros.
    inputChannels = inputs[0]->outputChannels;
    sourceWidth = inputs[0]->outputWidth;
    sourceHeight = inputs[0]->outputHeight;
    outputWidth = shapeWidth;
    outputHeight = shapeHeight;
    outputChannels = shapeChannels;
    return true;
}

bool NNLayer_Tile::checkKernelBounds(const NNImage* const (&inputImages)[10], int index) const
{
    if (!NNLayer::checkKernelBounds(inputImages, index))
        return false;
    // The kernel takes coordinates and channels modulo these sizes.
    const NNImage* input = inputImages[0];
    // A size below 1 would leave the modulo without a divisor. Recorded sizes of 4 x 4 x 3 need an
    // input of at least 48 values.
    if (sourceWidth < 1 || sourceHeight < 1 || inputChannels < 1 || !input ||
        input->size() < int64_t(sourceWidth) * sourceHeight * inputChannels)
        return refuse(index, "input of " + std::to_string(sourceWidth) + " x " + std::to_string(sourceHeight) +
                                 " x " + std::to_string(inputChannels) + " cannot be tiled");
    return true;
}
