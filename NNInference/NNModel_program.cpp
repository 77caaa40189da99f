// NNModel: the program text of the model, the activation prelude followed by
// every layer's specialised text in layer order.
#include "NNInference/NNModel.h"

#include "NNInference/kernel_texts.h"
#include "NNInference/nn_error_log.h"

bool NNModel::assembleProgramText(bool fixStrideOrigin, std::string& text)
{
    text.clear();
    // The declared count is compared as an unsigned number: a negative count
    // is "more than loaded".
    if (uint64_t(layers.size()) < uint64_t(uint32_t(layerCount))) {
        NNreportError("CompileKernels Error: Not all layers loaded: " + std::to_string(layers.size()) + " of " +
                      std::to_string(layerCount) + "\n");
        return false;
    }
    text = kernel_texts::kernel_activations;
    if (layerCount < 1) {
        NNreportError("NNInference: No layers found!\n");
        return false;
    }
    for (int32_t i = 0; i < layerCount; ++i) {
        std::string specialised;
        if (!layers[size_t(i)]->applyMacros(fixStrideOrigin, specialised))
            return false;
        text += specialised;
    }
    return true;
}
