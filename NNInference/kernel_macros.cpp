/*
 * Turns a kernel template into a layer's own kernel by swapping each placeholder for a decimal
 * number or for the activation function's name. There is one full pass over the text for each
 * placeholder.
 */
#include "NNInference/kernel_macros.h"

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // An empty pattern would match at every position and the loop would never end, so it is
    // treated as nothing to replace.
    if (from.empty())
        return;
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

std::string applyKernelMacros(const std::string& source, const KernelMacros& v, bool fixStrideOrigin)
{
    std::string text = source;
    // The order matters: the origin rewrite brings in STRIDES and FILTER_WIDTH,
    // which the later steps replace.
    if (fixStrideOrigin)
        replaceAll(text, "+(STRIDES/2)", "+((STRIDES-(FILTER_WIDTH%2))/2)");
    // Vector mode is on when the channel count is a multiple of 4, including 0. For example, 16
    // channels give INPUT_CHANNELS_T = 4 and INPUTS_4 = TRUE, while 6 channels give
    // INPUT_CHANNELS_T = 6 and leave INPUTS_4 in the text.
    const bool vectorMode = (v.inputChannels & 3) == 0;
    replaceAll(text, "INPUT_CHANNELS_T", std::to_string(vectorMode ? v.inputChannels / 4 : v.inputChannels));
    if (vectorMode)
        replaceAll(text, "INPUTS_4", "TRUE");
    replaceAll(text, "INPUT_CHANNELS_1", std::to_string(v.inputChannels));
    replaceAll(text, "INPUT_CHANNELS_2", std::to_string(v.inputChannels2));
    replaceAll(text, "INPUT_CHANNELS_3", std::to_string(v.inputChannels3));
    replaceAll(text, "OUTPUT_CHANNELS", std::to_string(v.outputChannels));
    replaceAll(text, "SOURCE_IMAGE_WIDTH", std::to_string(v.sourceWidth));
    replaceAll(text, "SOURCE_IMAGE_HEIGHT", std::to_string(v.sourceHeight));
    // This also fills the STRIDES brought in by the origin rewrite. At stride 2 with a 3-wide
    // filter the origin term becomes (2-1)/2 = 0, where it would have been 2/2 = 1.
    replaceAll(text, "STRIDES", std::to_string(v.strides));
    replaceAll(text, "DILATION_RATE", std::to_string(v.dilationRate));
    replaceAll(text, "FILTER_WIDTH", std::to_string(v.filterWidth));
    replaceAll(text, "FILTER_HEIGHT", std::to_string(v.filterHeight));
    // Both halves use integer division, CEIL as filterWidth / 2 and FLOOR as (filterWidth - 1) /
    // 2. A 3-wide filter gives 1 and 1, and a 4-wide one gives 2 and 1.
    replaceAll(text, "HALF_WIDTH_CEIL", std::to_string(v.filterWidth / 2));
    replaceAll(text, "HALF_HEIGHT_CEIL", std::to_string(v.filterHeight / 2));
    replaceAll(text, "HALF_WIDTH_FLOOR", std::to_string((v.filterWidth - 1) / 2));
    replaceAll(text, "HALF_HEIGHT_FLOOR", std::to_string((v.filterHeight - 1) / 2));
    replaceAll(text, "ACTIVATION", v.activation);
    replaceAll(text, "MEDIANCOEF", std::to_string(v.medianCoefficient));
    return text;
}
