#include "NNInference/nn_types.h"

std::string fourCCText(uint32_t code)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[size_t(i)] = char((code >> (8 * i)) & 0xFF);
    return text;
}
