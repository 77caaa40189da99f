#include "filter/layer_info.h"

namespace {

// The length of a host list, as a 16-bit count: a longer list counts as the
// largest value rather than wrapping to a negative one.
template <typename Entry>
int16_t countOf(const Entry* first)
{
    int16_t count = 0;
    for (const Entry* entry = first; entry && count < INT16_MAX; entry = entry->next)
        ++count;
    return count;
}

} // namespace

int16_t NumberOfChannels(const Globals* globals)
{
    const DocumentDescription* document = globals->documentInfo;
    if (!document)
        return 0;
    return countOf(document->targetCompositeChannels ? document->targetCompositeChannels : document->alphaChannels);
}

int16_t NumberOfLayers(const Globals* globals)
{
    const DocumentDescription* document = globals->documentInfo;
    return document ? countOf(document->layers) : 0;
}
