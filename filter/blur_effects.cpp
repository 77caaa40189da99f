/*
 * Blurs one area of a plane in the filter's own memory through the host's ChannelPorts suite.
 * describeArea checks the plane's layout and points a copy of its description at the area's first
 * sample; the suite must offer every call used. The area is written into a source port, the host
 * blurs it into a destination port, and level 0 of that port is read back over the same memory.
 * HostPort gives each port back on every return.
 */
#include "filter/blur_effects.h"

#include <cstdint>

namespace {

// Bottom and right are compared with <=, so an area sharing the plane's edges passes; top ==
// bottom or left == right fails as empty.
bool inside(const Rect32& area, const Rect32& bounds)
{
    return area.top >= bounds.top && area.left >= bounds.left && area.bottom <= bounds.bottom &&
           area.right <= bounds.right && area.top < area.bottom && area.left < area.right;
}

// The plane's memory from the area's top left, when the plane is one the
// ports can carry.
bool describeArea(const Rect32& planeBounds, const Rect32& area, const PixelMemoryDesc& plane,
                  PixelMemoryDesc& memory)
{
    // Widened to 64 bits so width times depth below cannot overflow.
    const int64_t planeWidth = int64_t(planeBounds.right) - planeBounds.left;
    const bool depthKnown = plane.depth == 8 || plane.depth == 16 || plane.depth == 32;
    // A row must hold the whole plane width: 100 samples at 16 bits need rowBits of at least 1600.
    if (!plane.data || !depthKnown || plane.colBits != plane.depth || plane.bitOffset != 0 ||
        plane.rowBits % 8 != 0 || int64_t(plane.rowBits) < planeWidth * plane.depth || !inside(area, planeBounds))
        return false;
    // An area 2 rows and 3 columns in, 8-bit, rowBits 800: 2 * 100 + 3 * 1 = 203 bytes.
    const int64_t offset = (int64_t(area.top) - planeBounds.top) * (plane.rowBits / 8) +
                           (int64_t(area.left) - planeBounds.left) * (plane.depth / 8);
    memory = plane;
    memory.data = static_cast<unsigned char*>(plane.data) + offset;
    return true;
}

bool suiteOffersPorts(const ChannelPortsSuite3* suite)
{
    return suite && suite->supportsOperation && suite->applyOperation && suite->newPort && suite->disposePort &&
           suite->readPixelsFromLevel && suite->writeBasePixels;
}

// A port of host memory, given back however the blur ends.
class HostPort {
public:
    HostPort(const ChannelPortsSuite3* suite, const Rect32& bounds, int32_t depth) : suite_(suite)
    {
        // A failed newPort leaves null, so nothing is disposed and the caller sees get() null.
        if (suite_->newPort(&bounds, depth, &port_) != 0)
            port_ = nullptr;
    }
    ~HostPort()
    {
        if (port_)
            suite_->disposePort(&port_);
    }
    HostPort(const HostPort&) = delete;
    HostPort& operator=(const HostPort&) = delete;

    ChannelPort get() const { return port_; }

private:
    const ChannelPortsSuite3* suite_;
    ChannelPort port_ = nullptr;
};

} // namespace

bool GaussianBlurEffect(Globals* globals, const Rect32& planeBounds, const Rect32& area, const PixelMemoryDesc& data,
                        double radius)
{
    const ChannelPortsSuite3* suite = globals->channelPortsSuite;
    PixelMemoryDesc memory;
    if (!describeArea(planeBounds, area, data, memory) || !suiteOffersPorts(suite))
        return false;

    bool supported = false;
    // A failing query sets the host code; a blur merely not offered returns false with no code.
    if (suite->supportsOperation(gaussianBlurOperation, &supported) != 0) {
        setResult(globals, resultHostInsufficient);
        return false;
    }
    if (!supported)
        return false;

    HostPort source(suite, area, memory.depth);
    HostPort destination(suite, area, memory.depth);
    GaussianBlurParameters parameters = {radius};
    // Short-circuits in order: copy in, blur, copy back; the copy back overwrites the area in
    // place.
    if (!source.get() || !destination.get() || suite->writeBasePixels(source.get(), &area, &memory) != 0 ||
        suite->applyOperation(gaussianBlurOperation, source.get(), destination.get(), nullptr, &area,
                              &parameters) != 0 ||
        suite->readPixelsFromLevel(destination.get(), 0, &area, &memory) != 0) {
        setResult(globals, resultHostInsufficient);
        return false;
    }
    return true;
}

bool GaussianBlurEffect(Globals* globals, const Rect32& area, const PixelMemoryDesc& data, double radius)
{
    // The plane holds exactly the area, so the offset is zero.
    return GaussianBlurEffect(globals, area, area, data, radius);
}
