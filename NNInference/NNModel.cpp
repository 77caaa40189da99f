#include "NNInference/NNModel.h"

#include "NNInference/nn_error_log.h"
#include "utils/debug_log.h"

#include <algorithm>

NNModel::~NNModel()
{
    unload();
}

void NNModel::unload()
{
    layers.clear();
    freeImages();
    layerCount = 0;
    // The images are gone: a sizing that was valid for them is not.
    sizesCalculated = false;
    if (program)
        NN_CHECK_CL(program.reset(), "NNModel");
}

void NNModel::freeImages()
{
    images.clear();
}

void NNModel::setInputsSizes(std::vector<image_sizes> sizes)
{
    inputSizes = expandedInputSizes(std::move(sizes));
}

std::vector<image_sizes> NNModel::expandedInputSizes(std::vector<image_sizes> sizes) const
{
    if (sizes.size() == 1 && inputCount >= 2) {
        // The count comes from the file; copies beyond the layers are never
        // read, and a corrupt count must not allocate billions of them.
        const size_t copies = std::min<size_t>(inputCount, std::max<size_t>(layers.size(), 1));
        return std::vector<image_sizes>(copies, sizes[0]);
    }
    return sizes;
}

bool NNModel::sizedFor(const std::vector<image_sizes>& sizes) const
{
    if (!sizesCalculated || sizes.empty() || inputWidth != sizes[0].width || inputHeight != sizes[0].height)
        return false;
    // The first input's channels are checked by the prediction itself.
    const std::vector<image_sizes> expanded = expandedInputSizes(sizes);
    return expanded.size() == inputSizes.size() && std::equal(expanded.begin() + 1, expanded.end(), inputSizes.begin() + 1);
}

void NNModel::debugLine(const std::string& text) const
{
    if (!logFileName.empty())
        addLineToTempLog(logFileName, text);
}
