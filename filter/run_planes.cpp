/*
 * Moves a run's pixels between the host and the engine's float images along one of two paths that
 * RunLayout chooses. One is the ChannelPorts suite, using ReadLayerData and WriteLayerData with a
 * shared HostBuffer. The other is the advance-state protocol: each plane is requested by setting
 * the record's plane numbers and rectangles and then calling advanceState. readPlanes fills
 * channels 0..2 of the RGB image and returns how many planes it filled. writePlanes writes the
 * colour planes, then alpha when asked, from an RGBA image. Failures are recorded with setResult
 * rather than returned.
 */
#include "filter/run_planes.h"

#include "filter/host/host_kit.h"
#include "filter/layer_data.h"
#include "filter/pixel_converters.h"

namespace {

constexpr int alphaChannel = 3;

int64_t rowBytesOf(const RunLayout& layout)
{
    // Bytes of one packed row; depths of 8, 16 or 32 divide exactly. Example: width 1000 at depth
    // 16 gives 2000.
    return layout.width * layout.depth / 8;
}

// Clears the advance-state rectangles the run asked for, however the step
// ends, so the host hands nothing more out.
class AdvanceStateRequest {
public:
    // The record is not owned; the destructor runs on every return path, including the early
    // failures.
    explicit AdvanceStateRequest(FilterRecord* record) : record_(record) {}
    ~AdvanceStateRequest()
    {
        PISetRect(&record_->inRect, 0, 0, 0, 0);
        PISetRect(&record_->outRect, 0, 0, 0, 0);
        PISetRect(&record_->maskRect, 0, 0, 0, 0);
    }
    AdvanceStateRequest(const AdvanceStateRequest&) = delete;
    AdvanceStateRequest& operator=(const AdvanceStateRequest&) = delete;

    // Calls the host; false when it has no procedure or answers non-zero.
    bool advance() { return record_->advanceState && record_->advanceState() == 0; }

private:
    FilterRecord* record_;
};

// Rows of at least `rowBytes` bytes at non-null `data`: the host's answer is
// used only when it can hold the area.
bool holdsArea(const void* data, int32_t hostRowBytes, int64_t rowBytes)
{
    return data && int64_t(hostRowBytes) >= rowBytes;
}

int readThroughPorts(Globals* globals, const RunLayout& layout, ReadChannelDesc* targets, HostBuffer& pixels,
                     float* rgb, int32_t& bitDepth)
{
    // A result already set by an earlier step stops the read before any channel is touched, and 0
    // planes are reported.
    if (currentResult(globals) != resultNoError)
        return 0;
    int index = 0;
    // At most three target channels are read, in list order, into RGB channels 0, 1 and 2.
    for (ReadChannelDesc* channel = targets; channel && index < 3; channel = channel->next) {
        channel->bounds = layout.area;
        // A depth other than the run's would change the sample size the conversion assumes. On
        // failure the number of planes already filled is returned.
        if (channel->depth != layout.depth || !ReadLayerData(globals, channel, pixels.data(), pixels.size()) ||
            currentResult(globals) != resultNoError) {
            setResult(globals, resultProcessingFailed);
            return index;
        }
        bitDepth = layout.depth;
        // The buffer is read as packed rows, so the stride is rowBytesOf; the advance-state path
        // uses the host's inRowBytes instead.
        imageEmbedPlaneIntoRGBFloat(pixels.data(), rgb, layout.width, layout.height, rowBytesOf(layout), layout.depth,
                                    index);
        ++index;
    }
    return index;
}

int readThroughAdvanceState(Globals* globals, const RunLayout& layout, float* rgb, int32_t& bitDepth)
{
    FilterRecord* record = globals->filterRecord;
    const Rect16 area = advanceStateArea(layout);
    for (int plane = 0; plane < layout.planes; ++plane) {
        // One request per plane: its destructor clears the rectangles at the end of each
        // iteration, before the next plane is asked for.
        AdvanceStateRequest request(record);
        record->inLoPlane = record->inHiPlane = int16_t(plane);
        record->inRect = area;
        if (record->haveMask)
            record->maskRect = area;
        // A host row shorter than the packed row would make the conversion read past it.
        if (!request.advance() || !holdsArea(record->inData, record->inRowBytes, rowBytesOf(layout))) {
            setResult(globals, resultUnexpected);
            return plane;
        }
        bitDepth = layout.depth;
        imageEmbedPlaneIntoRGBFloat(record->inData, rgb, layout.width, layout.height, record->inRowBytes,
                                    layout.depth, plane);
    }
    return layout.planes;
}

void writeChannel(Globals* globals, const RunLayout& layout, ReadChannelDesc* channel, int index, const float* rgba,
                  HostBuffer& pixels, const void* selection)
{
    channel->bounds = layout.area;
    if (channel->depth != layout.depth) {
        setResult(globals, resultHostInsufficient);
        return;
    }
    // With a selection the plane starts from the layer's values, so the
    // unselected pixels keep them; without them it must not be written.
    if (selection && !ReadLayerData(globals, channel, pixels.data(), pixels.size())) {
        setResult(globals, resultHostInsufficient);
        return;
    }
    // Without a selection every pixel of the buffer is overwritten.
    imageExtractPlaneFromRGBFloatWithMask(rgba, pixels.data(), layout.pixelCount, layout.depth, index, selection,
                                          layout.selectionDepth);
    WriteLayerData(globals, channel, pixels.data(), pixels.size());
}

void writeThroughPorts(Globals* globals, const RunLayout& layout, const float* rgba, HostBuffer& pixels,
                       const void* selection, const AlphaTarget& alpha)
{
    int index = 0;
    // index advances with the channel, so the n-th composite channel receives RGBA channel n; at
    // most three are written.
    for (ReadChannelDesc* channel = globals->documentInfo->targetCompositeChannels; channel && index < 3;
         channel = channel->next, ++index)
        writeChannel(globals, layout, channel, index, rgba, pixels, selection);
    // Through the ports, alpha is written only when its channel exists; otherwise it is skipped
    // without setting a result.
    if (alpha.wanted && alpha.channel)
        writeChannel(globals, layout, alpha.channel, alphaChannel, rgba, pixels, selection);
}

// False ends the writing (-1 set).
bool writePlaneThroughAdvanceState(Globals* globals, const RunLayout& layout, int plane, const float* rgba)
{
    FilterRecord* record = globals->filterRecord;
    AdvanceStateRequest request(record);
    const Rect16 area = advanceStateArea(layout);
    record->outLoPlane = record->outHiPlane = int16_t(plane);
    record->outRect = area;
    if (record->haveMask)
        record->maskRect = area;
    const int64_t rowBytes = rowBytesOf(layout);
    // The mask rows are read at the run's depth as the selection, so they are checked against the
    // same packed row length.
    if (!request.advance() || !holdsArea(record->outData, record->outRowBytes, rowBytes) ||
        (record->haveMask && !holdsArea(record->maskData, record->maskRowBytes, rowBytes))) {
        setResult(globals, resultUnexpected);
        return false;
    }
    unsigned char* out = static_cast<unsigned char*>(record->outData);
    const unsigned char* mask = record->haveMask ? static_cast<const unsigned char*>(record->maskData) : nullptr;
    const uint64_t width = uint64_t(layout.width);
    for (int64_t y = 0; y < layout.height; ++y) {
        // Host mask and output rows have their own strides, so the conversion runs one row of
        // width pixels at a time. RGBA row y starts y x width x 4 floats in.
        const void* maskRow = mask ? mask + y * int64_t(record->maskRowBytes) : nullptr;
        imageExtractPlaneFromRGBFloatWithMask(rgba + uint64_t(y) * width * 4, out + y * int64_t(record->outRowBytes),
                                              width, layout.depth, plane, maskRow, layout.depth);
    }
    return true;
}

void writeThroughAdvanceState(Globals* globals, const RunLayout& layout, const float* rgba, const AlphaTarget& alpha)
{
    // A failed plane ends the writing, so later planes and alpha are not requested.
    for (int plane = 0; plane < layout.planes; ++plane)
        if (!writePlaneThroughAdvanceState(globals, layout, plane, rgba))
            return;
    // On this path alpha is requested as plane 3 whenever it is wanted, with no channel check.
    if (alpha.wanted)
        writePlaneThroughAdvanceState(globals, layout, alphaChannel, rgba);
}

} // namespace

int readPlanes(Globals* globals, const RunLayout& layout, ReadChannelDesc* targets, HostBuffer& pixels, float* rgb,
               int32_t& bitDepth)
{
    if (layout.readsThroughPorts)
        return readThroughPorts(globals, layout, targets, pixels, rgb, bitDepth);
    return readThroughAdvanceState(globals, layout, rgb, bitDepth);
}

void writePlanes(Globals* globals, const RunLayout& layout, const float* rgba, HostBuffer& pixels,
                 const void* selection, const AlphaTarget& alpha)
{
    if (layout.writesThroughPorts)
        writeThroughPorts(globals, layout, rgba, pixels, selection, alpha);
    else
        writeThroughAdvanceState(globals, layout, rgba, alpha);
}
