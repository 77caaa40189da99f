#include "filter/layer_data.h"

#include <cstdint>

namespace {

// The buffer's description for the channel's bounds, when the channel fits
// in `capacity` bytes and its row fits the description's 32-bit row bits.
bool describe(const ReadChannelDesc& channel, void* buffer, size_t capacity, PixelMemoryDesc& memory)
{
    const int64_t width = int64_t(channel.bounds.right) - channel.bounds.left;
    const int64_t height = int64_t(channel.bounds.bottom) - channel.bounds.top;
    const int64_t depth = channel.depth;
    if (width <= 0 || height <= 0 || depth <= 0 || depth % 8 != 0)
        return false;
    const int64_t rowBits = width * depth;
    if (rowBits > INT32_MAX || uint64_t(rowBits / 8) * uint64_t(height) > capacity)
        return false;
    memory = {buffer, int32_t(rowBits), int32_t(depth), 0, int32_t(depth)};
    return true;
}

} // namespace

bool ReadLayerData(Globals* globals, ReadChannelDesc* channel, void* buffer, size_t capacity)
{
    const ChannelPortsSuite3* suite = globals->channelPortsSuite;
    if (!channel || !channel->readPort || !suite || !suite->canRead || !suite->readPixelsFromLevel)
        return false;
    bool readable = false;
    if (suite->canRead(channel->readPort, &readable) != 0) {
        setResult(globals, resultHostInsufficient);
        return false;
    }
    if (!readable || !buffer)
        return false;
    PixelMemoryDesc memory;
    if (!describe(*channel, buffer, capacity, memory) ||
        suite->readPixelsFromLevel(channel->readPort, 0, &channel->bounds, &memory) != 0) {
        setResult(globals, resultHostInsufficient);
        return false;
    }
    return true;
}

bool WriteLayerData(Globals* globals, ReadChannelDesc* channel, const void* buffer, size_t capacity)
{
    const ChannelPortsSuite3* suite = globals->channelPortsSuite;
    if (!channel || !buffer || !channel->writePort || !suite || !suite->canWrite || !suite->writeBasePixels)
        return false;
    bool writable = false;
    if (suite->canWrite(channel->writePort, &writable) != 0) {
        setResult(globals, resultHostInsufficient);
        return false;
    }
    if (!writable)
        return false;
    PixelMemoryDesc memory;
    if (!describe(*channel, const_cast<void*>(buffer), capacity, memory) ||
        suite->writeBasePixels(channel->writePort, &channel->bounds, &memory) != 0) {
        setResult(globals, resultHostInsufficient);
        return false;
    }
    return true;
}
