#include "filter/run_layout.h"

#include <climits>
#include <stdexcept>

namespace {

bool supportedDepth(int depth)
{
    return depth == 8 || depth == 16 || depth == 32;
}

bool fits16(const Rect32& r)
{
    auto fits = [](int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; };
    return fits(r.top) && fits(r.left) && fits(r.bottom) && fits(r.right);
}

int planesOfMode(int16_t mode)
{
    switch (mode) {
    case imageModeGrey:
    case imageModeGrey16:
        return 1;
    case imageModeRGB:
    case imageModeRGB48:
        return 3;
    default:
        return 0;
    }
}

} // namespace

int16_t planRun(const Globals* globals, const ReadChannelDesc* targets, const ReadChannelDesc* selection,
                RunLayout& layout)
{
    const DocumentDescription* document = globals->documentInfo;
    const FilterRecord* record = globals->filterRecord;
    if (!document)
        return resultHostInsufficient;

    layout = RunLayout();
    layout.area = selection ? selection->bounds : targets ? targets->bounds : document->bounds;
    layout.depth = targets ? targets->depth : document->depth;
    layout.selectionDepth = selection ? selection->depth : 8;
    layout.planes = planesOfMode(record->imageMode);
    if (layout.planes == 0 || !supportedDepth(layout.depth) || !supportedDepth(layout.selectionDepth))
        throw std::runtime_error("Unsupported image mode.");
    // The networks work on colour: a grey document could never give the
    // three planes they take, so it is refused before they are loaded.
    if (layout.planes < 3)
        return resultProcessingFailed;

    layout.readsThroughPorts = targets && globals->channelPortsSuite;
    layout.writesThroughPorts = document->targetCompositeChannels && globals->channelPortsSuite;

    // Sizes in 64 bits: the 32-bit sides of a host rectangle can differ by
    // more than 32 bits hold. The engine takes int sides.
    layout.width = int64_t(layout.area.right) - layout.area.left;
    layout.height = int64_t(layout.area.bottom) - layout.area.top;
    if (layout.width <= 0 || layout.height <= 0 || layout.width > INT_MAX || layout.height > INT_MAX)
        return resultBadArea;
    if ((!layout.readsThroughPorts || !layout.writesThroughPorts) && !fits16(layout.area))
        return resultBadArea;
    layout.pixelCount = uint64_t(layout.width) * uint64_t(layout.height);
    return resultNoError;
}

Rect16 advanceStateArea(const RunLayout& layout)
{
    return {int16_t(layout.area.top), int16_t(layout.area.left), int16_t(layout.area.bottom),
            int16_t(layout.area.right)};
}
