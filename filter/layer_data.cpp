/*
 * Moves one channel between the host and a caller's buffer through the ChannelPorts suite. Each
 * call first checks the procedures and whether the port can be read or written. A missing piece
 * returns false quietly, while a failing suite call or a buffer too small sets
 * resultHostInsufficient. describe builds the PixelMemoryDesc for tightly packed rows, so the
 * buffer holds row after row of the area's width at the channel's depth.
 */
#include "filter/layer_data.h"

#include <cstdint>

namespace {

// The buffer's description for `area` at `bitsPerSample`, when the area fits in
// `capacity` bytes and its row fits the description's 32-bit row bits.
bool describe(const Rect32& area, int32_t bitsPerSample, void* buffer, size_t capacity, PixelMemoryDesc& memory)
{
    // Differences are taken in 64 bits, because a right of INT32_MAX with a negative left would
    // overflow in 32.
    const int64_t width = int64_t(area.right) - area.left;
    const int64_t height = int64_t(area.bottom) - area.top;
    const int64_t depth = bitsPerSample;
    // Depth must be whole bytes, since the capacity test divides row bits by 8, so 1-bit channels
    // are refused.
    if (width <= 0 || height <= 0 || depth <= 0 || depth % 8 != 0)
        return false;
    const int64_t rowBits = width * depth;
    // For a 1000 by 500 area at 16 bits: 16000 row bits, 2000 bytes a row, 1,000,000 bytes needed;
    // any smaller capacity fails.
    if (rowBits > INT32_MAX || uint64_t(rowBits / 8) * uint64_t(height) > capacity)
        return false;
    // Samples sit next to each other: colBits equals the depth, with no bit offset.
    memory = {buffer, int32_t(rowBits), int32_t(depth), 0, int32_t(depth)};
    return true;
}

bool describe(const ReadChannelDesc& channel, void* buffer, size_t capacity, PixelMemoryDesc& memory)
{
    return describe(channel.bounds, channel.depth, buffer, capacity, memory);
}

// The channel's bounds resampled into the proxy rectangle at 8 bits: the
// buffer is described for the proxy, which is what the host fills.
bool readScaled(Globals* globals, ReadChannelDesc* channel, void* buffer, size_t capacity)
{
    const ChannelPortsSuite3* suite = globals->channelPortsSuite;
    const Rect16& proxy = globals->proxyRect;
    // The proxy's 16-bit sides are widened to the 32-bit rectangle the suite takes.
    const Rect32 proxyArea = {proxy.top, proxy.left, proxy.bottom, proxy.right};
    PixelMemoryDesc memory;
    if (!describe(proxyArea, 8, buffer, capacity, memory) ||
        suite->readScaledPixels(channel->readPort, &channel->bounds, &proxyArea, &memory) != 0) {
        setResult(globals, resultHostInsufficient);
        return false;
    }
    return true;
}

} // namespace

bool ReadLayerData(Globals* globals, ReadChannelDesc* channel, void* buffer, size_t capacity, bool scaled)
{
    const ChannelPortsSuite3* suite = globals->channelPortsSuite;
    if (!channel || !channel->readPort || !suite || !suite->canRead ||
        !(scaled ? suite->readScaledPixels != nullptr : suite->readPixelsFromLevel != nullptr))
        return false;
    bool readable = false;
    if (suite->canRead(channel->readPort, &readable) != 0) {
        setResult(globals, resultHostInsufficient);
        return false;
    }
    // A port the host reports as unreadable, or a missing buffer, fails without setting a result.
    if (!readable || !buffer)
        return false;
    if (scaled)
        return readScaled(globals, channel, buffer, capacity);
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
