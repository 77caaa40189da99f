/*
 * Turns op codes and image shapes into short texts for messages.
 */
#include "NNInference/nn_types.h"

std::string fourCCText(uint32_t code)
{
    std::string text(4, ' ');
    // Byte i comes from bits 8i to 8i+7, the reverse of what fourCC packs.
    for (int i = 0; i < 4; ++i)
        text[size_t(i)] = char((code >> (8 * i)) & 0xFF);
    return text;
}

std::string shapeText(const image_sizes& sizes)
{
    return std::to_string(sizes.width) + " x " + std::to_string(sizes.height) + " x " + std::to_string(sizes.channels);
}
