#include "filter/mask_merge.h"

#include <cstddef>
#include <cstdint>

void MergeSelectionAndMaskIntoMask(Globals* globals)
{
    unsigned char* mask = static_cast<unsigned char*>(globals->proxyBuffers[1]);
    const unsigned char* selection = static_cast<const unsigned char*>(globals->proxyBuffers[2]);
    const Rect16& proxy = globals->proxyRect;
    const int32_t width = int32_t(proxy.right) - proxy.left;
    const int32_t height = int32_t(proxy.bottom) - proxy.top;
    // Each side on its own: an area inverted on both axes has a positive
    // product and no pixels.
    if (!mask || !selection || width <= 0 || height <= 0)
        return;
    const size_t area = size_t(width) * size_t(height);
    for (size_t i = 0; i < area; ++i)
        if (selection[i] == 0)
            mask[i] = 0;
}

void HelloWorldMaskData(Globals* /*globals*/, void* /*data*/) {}
