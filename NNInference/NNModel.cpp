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
    if (sizes.size() == 1 && inputCount >= 2) {
        // The count comes from the file; copies beyond the layers are never
        // read, and a corrupt count must not allocate billions of them.
        const size_t copies = std::min<size_t>(inputCount, std::max<size_t>(layers.size(), 1));
        inputSizes.assign(copies, sizes[0]);
    }
    else
        inputSizes = std::move(sizes);
}

void NNModel::debugLine(const std::string& text) const
{
    if (!logFileName.empty())
        addLineToTempLog(logFileName, text);
}
