#include "tools/filter_host/host_channels.h"

#include <cstring>

namespace filter_host {
namespace {

constexpr int32_t portError = -1;

// The area inside the plane, and memory that can hold it at the plane's depth.
bool usable(const HostChannelPortRecord* port, const Rect32* area, const PixelMemoryDesc* memory)
{
    if (!port || !port->plane || !area || !memory || !memory->data)
        return false;
    const Plane& plane = *port->plane;
    const int64_t width = int64_t(area->right) - area->left;
    const int64_t height = int64_t(area->bottom) - area->top;
    return area->left >= 0 && area->top >= 0 && area->right <= plane.width && area->bottom <= plane.height &&
           width > 0 && height > 0 && memory->depth == plane.depth && memory->colBits == plane.depth &&
           memory->bitOffset == 0 && memory->rowBits % 8 == 0 && int64_t(memory->rowBits) >= width * plane.depth;
}

} // namespace

HostChannels* HostChannels::active = nullptr;

// The C procedures of the suite handed to the plug-in.
struct HostChannelProcs {
    static bool known(ChannelPort port)
    {
        if (!HostChannels::active || !port)
            return false;
        for (const auto& channel : HostChannels::active->channels_)
            if (&channel->port == port)
                return true;
        return false;
    }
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
    static int32_t read(ChannelPort port, int32_t level, const Rect32* area, const PixelMemoryDesc* memory)
    {
        if (!known(port) || level != 0 || port->failRead || !usable(port, area, memory))
            return portError;
        const Plane& plane = *port->plane;
        const size_t bytes = size_t(area->right - area->left) * plane.sampleBytes();
        unsigned char* to = static_cast<unsigned char*>(memory->data);
        for (int32_t y = area->top; y < area->bottom; ++y, to += memory->rowBits / 8)
            std::memcpy(to, plane.bytes.data() + size_t(y) * plane.rowBytes() + size_t(area->left) * plane.sampleBytes(),
                        bytes);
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
            std::memcpy(plane.bytes.data() + size_t(y) * plane.rowBytes() + size_t(area->left) * plane.sampleBytes(),
                        from, bytes);
        ++HostChannels::active->writes_[port->name];
        return 0;
    }
    // This host offers no scaled reads and no operations.
    static int32_t readScaled(ChannelPort, const Rect32*, const Rect32*, const PixelMemoryDesc*) { return portError; }
    static int32_t supportsOperation(const char*, bool* supported)
    {
        if (supported)
            *supported = false;
        return 0;
    }
    static int32_t applyOperation(const char*, ChannelPort, ChannelPort, ChannelPort, const Rect32*, void*)
    {
        return portError;
    }
};

HostChannels::HostChannels(TestDocument& document, const std::set<std::string>& failReads,
                           const std::set<std::string>& failWrites)
    : document_(document)
{
    using P = HostChannelProcs;
    suite_ = {&P::canRead, &P::canWrite, &P::read, &P::write, &P::readScaled, &P::supportsOperation,
              &P::applyOperation};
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
    if (active == this)
        active = nullptr;
}

HostChannels::Channel* HostChannels::add(const std::string& name, Plane* plane, int depth,
                                         const std::set<std::string>& failReads,
                                         const std::set<std::string>& failWrites)
{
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
    for (size_t i = 0; i < channels.size(); ++i)
        channels[i]->desc.next = i + 1 < channels.size() ? &channels[i + 1]->desc : nullptr;
    return channels.empty() ? nullptr : &channels.front()->desc;
}

void HostChannels::describe(DocumentDescription& description, bool describeColour)
{
    for (const auto& channel : channels_)
        channel->desc.bounds = channel.get() == selection_ ? document_.selectionBounds() : document_.bounds();
    description.targetCompositeChannels = describeColour ? link(colour_) : nullptr;
    description.targetTransparency = transparency_ ? &transparency_->desc : nullptr;
    description.targetLayerMask = layerMask_ ? &layerMask_->desc : nullptr;
    description.alphaChannels = nullptr;
    description.selection = selection_ ? &selection_->desc : nullptr;
}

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
