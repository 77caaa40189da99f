/*
 * Implements the ChannelPorts suite over a TestDocument's planes. The constructor wraps each
 * colour plane, the transparency, the layer mask and the selection in a named Channel whose port
 * record points at that plane, and describe links their descriptors into the document description
 * the plug-in reads. The static procedures in HostChannelProcs act on the instance in
 * HostChannels::active, which FilterHost sets for the length of a call, and accept a port only if
 * it belongs to that instance before copying rows between its plane and the caller's memory.
 * Reads, writes and blurs are counted per channel name, and ports named in the fail sets answer
 * errors. newPort creates scratch planes kept in memoryPorts_ until disposePort removes them.
 */
#include "tools/filter_host/host_channels.h"

#include "tools/filter_host/host_operations.h"

#include <algorithm>
#include <cstring>

namespace filter_host {
namespace {

// The one error code every failing port procedure here answers with.
constexpr int32_t portError = -1;

// A non-empty area inside the port's plane.
bool inside(const HostChannelPortRecord* port, const Rect32* area)
{
    if (!port || !port->plane || !area)
        return false;
    const Plane& plane = *port->plane;
    // Coordinates are the port's: a port at left 0 over a 100-wide plane accepts right 100 but not
    // 101, and rejects left == right. Sums are widened to 64 bits so left + width cannot overflow.
    return area->left >= port->left && area->top >= port->top && area->right <= int64_t(port->left) + plane.width &&
           area->bottom <= int64_t(port->top) + plane.height && area->left < area->right && area->top < area->bottom;
}

// Memory that can hold `width` samples a row at `depth`.
bool holds(const PixelMemoryDesc* memory, int64_t width, int depth)
{
    // Samples must be packed with no gap or bit offset, and each row whole bytes at least
    // width*depth bits long: 10 samples at 16 bits need rowBits of 160 or more.
    return memory && memory->data && memory->depth == depth && memory->colBits == depth && memory->bitOffset == 0 &&
           memory->rowBits % 8 == 0 && int64_t(memory->rowBits) >= width * depth;
}

// The area inside the plane, and memory that can hold it at the plane's depth.
bool usable(const HostChannelPortRecord* port, const Rect32* area, const PixelMemoryDesc* memory)
{
    return inside(port, area) && holds(memory, int64_t(area->right) - area->left, port->plane->depth);
}

// The first byte of the area's row y in the port's plane.
unsigned char* rowOf(const HostChannelPortRecord* port, const Rect32* area, int32_t y)
{
    // Expects an area already checked by inside; y is in port coordinates like the area.
    Plane& plane = *port->plane;
    return plane.bytes.data() + size_t(y - port->top) * plane.rowBytes() +
           size_t(area->left - port->left) * plane.sampleBytes();
}

} // namespace

// Null outside a call, so every procedure then answers an error.
HostChannels* HostChannels::active = nullptr;

// The C procedures of the suite handed to the plug-in.
struct HostChannelProcs {
    // The port's address must match one of this instance's channel or memory ports, so a disposed
    // or foreign pointer is rejected before it is dereferenced.
    static bool known(ChannelPort port)
    {
        if (!HostChannels::active || !port)
            return false;
        for (const auto& channel : HostChannels::active->channels_)
            if (&channel->port == port)
                return true;
        for (const auto& memory : HostChannels::active->memoryPorts_)
            if (&memory->port == port)
                return true;
        return false;
    }
    // Any known port is readable, even one set to fail reads.
    static int32_t canRead(ChannelPort port, bool* readable)
    {
        if (!known(port) || !readable)
            return portError;
        *readable = true;
        return 0;
    }
    static int32_t canWrite(ChannelPort port, bool* writable)
    {
        if (!known(port) || !writable)
            return portError;
        *writable = true;
        return 0;
    }
    // Only level 0 is served. The caller's rows are rowBits/8 bytes apart, and one read call adds
    // one to the channel's count however many rows it copies.
    static int32_t read(ChannelPort port, int32_t level, const Rect32* area, const PixelMemoryDesc* memory)
    {
        if (!known(port) || level != 0 || port->failRead || !usable(port, area, memory))
            return portError;
        const Plane& plane = *port->plane;
        const size_t bytes = size_t(area->right - area->left) * plane.sampleBytes();
        unsigned char* to = static_cast<unsigned char*>(memory->data);
        for (int32_t y = area->top; y < area->bottom; ++y, to += memory->rowBits / 8)
            std::memcpy(to, rowOf(port, area, y), bytes);
        // Counts are kept by port name, so every memory port counts under "memory".
        ++HostChannels::active->reads_[port->name];
        return 0;
    }
    static int32_t write(ChannelPort port, const Rect32* area, const PixelMemoryDesc* memory)
    {
        if (!known(port) || port->failWrite || !usable(port, area, memory))
            return portError;
        Plane& plane = *port->plane;
        const size_t bytes = size_t(area->right - area->left) * plane.sampleBytes();
        const unsigned char* from = static_cast<const unsigned char*>(memory->data);
        for (int32_t y = area->top; y < area->bottom; ++y, from += memory->rowBits / 8)
            std::memcpy(rowOf(port, area, y), from, bytes);
        ++HostChannels::active->writes_[port->name];
        return 0;
    }
    // Scales any area of the plane into a width-by-height block at 8 bits, whatever the plane's
    // depth; these reads are not counted.
    static int32_t readScaled(ChannelPort port, const Rect32* readArea, const Rect32* writeArea,
                              const PixelMemoryDesc* memory)
    {
        if (!known(port) || port->failRead || !inside(port, readArea) || !writeArea)
            return portError;
        const int64_t width = int64_t(writeArea->right) - writeArea->left;
        const int64_t height = int64_t(writeArea->bottom) - writeArea->top;
        if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX || !holds(memory, width, 8))
            return portError;
        // The read area is shifted into plane coordinates by the port's offset; the bounds checks
        // above keep the casts to int in range.
        readScaled8(*port->plane, {readArea->top - port->top, readArea->left - port->left,
                                   readArea->bottom - port->top, readArea->right - port->left},
                    int(width), int(height), static_cast<unsigned char*>(memory->data), size_t(memory->rowBits / 8));
        return 0;
    }
    static bool isBlur(const char* operation)
    {
        // The blur is not recognised when the setup has withdrawn it.
        return HostChannels::active && HostChannels::active->offersBlur && operation &&
               std::strcmp(operation, gaussianBlurOperation) == 0;
    }
    // Answers 0 with false for any other operation; an error only without an instance or an
    // output.
    static int32_t supportsOperation(const char* operation, bool* supported)
    {
        if (!HostChannels::active || !supported)
            return portError;
        *supported = isBlur(operation);
        return 0;
    }
    // The blur of the source's area into the destination's; the scratch port
    // is not needed.
    static int32_t applyOperation(const char* operation, ChannelPort source, ChannelPort destination,
                                  ChannelPort /*scratch*/, const Rect32* area, void* parameters)
    {
        // parameters must point to GaussianBlurParameters; the area must lie inside both ports and
        // both planes must share a depth.
        if (!isBlur(operation) || HostChannels::active->failBlur || !parameters || !known(source) ||
            !known(destination) || !inside(source, area) || !inside(destination, area) ||
            source->plane->depth != destination->plane->depth)
            return portError;
        const int depth = source->plane->depth;
        // The area is copied out and blurred into a separate plane, so source and destination may
        // be the same port.
        Plane from(area->right - area->left, area->bottom - area->top, depth);
        Plane to(from.width, from.height, depth);
        for (int32_t y = area->top; y < area->bottom; ++y)
            std::memcpy(from.bytes.data() + size_t(y - area->top) * from.rowBytes(), rowOf(source, area, y),
                        from.rowBytes());
        gaussianBlur(from, to, static_cast<const GaussianBlurParameters*>(parameters)->radius);
        for (int32_t y = area->top; y < area->bottom; ++y)
            std::memcpy(rowOf(destination, area, y), to.bytes.data() + size_t(y - area->top) * to.rowBytes(),
                        to.rowBytes());
        ++HostChannels::active->blursApplied_;
        return 0;
    }
    static int32_t newPort(const Rect32* bounds, int32_t depth, ChannelPort* port)
    {
        // Only 8, 16 or 32 bits, with each side from 1 to 32768 samples.
        if (!HostChannels::active || !bounds || !port || (depth != 8 && depth != 16 && depth != 32))
            return portError;
        const int64_t width = int64_t(bounds->right) - bounds->left;
        const int64_t height = int64_t(bounds->bottom) - bounds->top;
        if (width <= 0 || height <= 0 || width > 1 << 15 || height > 1 << 15)
            return portError;
        // Held by unique_ptr so the port's address stays fixed while memoryPorts_ grows; the
        // bounds' top-left becomes the port's origin, so later areas use the same coordinates.
        auto memory = std::make_unique<HostChannels::MemoryPort>();
        memory->plane = Plane(int(width), int(height), depth);
        memory->port.name = "memory";
        memory->port.plane = &memory->plane;
        memory->port.top = bounds->top;
        memory->port.left = bounds->left;
        *port = &memory->port;
        HostChannels::active->memoryPorts_.push_back(std::move(memory));
        return 0;
    }
    // Only memory ports can be disposed; document channels are refused. On success the caller's
    // pointer is set to null.
    static int32_t disposePort(ChannelPort* port)
    {
        if (!HostChannels::active || !port)
            return portError;
        auto& ports = HostChannels::active->memoryPorts_;
        auto found = std::find_if(ports.begin(), ports.end(), [&](const auto& memory) { return &memory->port == *port; });
        if (found == ports.end())
            return portError;
        ports.erase(found);
        *port = nullptr;
        return 0;
    }
};

// Colour channels are named "0", "1", ... in plane order. Port records point into the document's
// planes, so they stay valid only while those planes are not moved.
HostChannels::HostChannels(TestDocument& document, const std::set<std::string>& failReads,
                           const std::set<std::string>& failWrites)
    : document_(document)
{
    using P = HostChannelProcs;
    suite_ = {&P::canRead,           &P::canWrite,       &P::read,    &P::write,      &P::readScaled,
              &P::supportsOperation, &P::applyOperation, &P::newPort, &P::disposePort};
    for (size_t i = 0; i < document.colour.size(); ++i)
        colour_.push_back(add(std::to_string(i), &document.colour[i], document.depth, failReads, failWrites));
    if (document.transparency)
        transparency_ = add("transparency", &*document.transparency, document.depth, failReads, failWrites);
    if (document.layerMask)
        layerMask_ = add("layer-mask", &*document.layerMask, document.depth, failReads, failWrites);
    if (document.selection)
        selection_ = add("selection", &*document.selection, document.selection->depth, failReads, failWrites);
}

HostChannels::~HostChannels()
{
    // Clears the static only when it points at this instance, leaving another's in place.
    if (active == this)
        active = nullptr;
}

HostChannels::Channel* HostChannels::add(const std::string& name, Plane* plane, int depth,
                                         const std::set<std::string>& failReads,
                                         const std::set<std::string>& failWrites)
{
    // Channels are held by unique_ptr so the port and descriptor addresses handed out stay fixed
    // as channels_ grows. The descriptor starts with no next link and zero bounds until link and
    // describe fill them.
    auto channel = std::make_unique<Channel>();
    channel->port.name = name;
    channel->port.plane = plane;
    channel->port.failRead = failReads.count(name) != 0;
    channel->port.failWrite = failWrites.count(name) != 0;
    channel->desc = {nullptr, &channel->port, {0, 0, 0, 0}, depth, &channel->port};
    channels_.push_back(std::move(channel));
    return channels_.back().get();
}

ReadChannelDesc* HostChannels::link(const std::vector<Channel*>& channels)
{
    // Chains the descriptors in the given order; an empty list gives null.
    for (size_t i = 0; i < channels.size(); ++i)
        channels[i]->desc.next = i + 1 < channels.size() ? &channels[i + 1]->desc : nullptr;
    return channels.empty() ? nullptr : &channels.front()->desc;
}

void HostChannels::describe(DocumentDescription& description, bool describeColour)
{
    // Bounds are renewed on each call; the selection has bounds of its own.
    for (const auto& channel : channels_)
        channel->desc.bounds = channel.get() == selection_ ? document_.selectionBounds() : document_.bounds();
    description.targetCompositeChannels = describeColour ? link(colour_) : nullptr;
    description.targetTransparency = transparency_ ? &transparency_->desc : nullptr;
    description.targetLayerMask = layerMask_ ? &layerMask_->desc : nullptr;
    description.alphaChannels = nullptr;
    description.selection = selection_ ? &selection_->desc : nullptr;
}

// A name never read gives 0.
int HostChannels::reads(const std::string& name) const
{
    auto found = reads_.find(name);
    return found == reads_.end() ? 0 : found->second;
}

int HostChannels::writes(const std::string& name) const
{
    auto found = writes_.find(name);
    return found == writes_.end() ? 0 : found->second;
}

} // namespace filter_host
