/*
 * Drives a filter plug-in's entry point over a TestDocument. The constructor fills the about and
 * filter records with procedures, suites, handles and the document description, and call and
 * insideCall refresh that description before the plug-in runs. While a call runs, ActiveCall
 * publishes the host, memory, descriptors and channels through static pointers so the plain C
 * procedures in FilterHostProcs and the suites can reach them. A start is followed by continue
 * rounds until the filter asks for no rectangles; advanceState fills interleaved buffers from the
 * document's planes, and the output buffer is copied back at the next advance or at the end of the
 * call. runFlow strings selectors into the interactive, repeat and play flows, setting the play
 * information and descriptor before each start.
 */
#include "tools/filter_host/filter_host.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace filter_host {
namespace {

// The host whose call is in progress, null between calls; every C procedure goes through it, so
// only one host can be inside a call at a time.
FilterHost* activeHost = nullptr;

// The one error code every failing host procedure in this file answers with.
constexpr int16_t hostError = -1;
// A filter that keeps asking for pixels after its start is not ours; the host
// stops calling continue after this many rounds.
constexpr int continueLimit = 1000;

// Slots the host keeps for plug-ins for the life of the process; a plug-in's
// block in them is never freed, and stays reachable from here.
intptr_t* newDataSlot()
{
    // Allocated once and never deleted, so the slots outlive every host; a deque keeps existing
    // elements at their addresses when pushing at the back, so each pointer handed out stays
    // valid. Each host gets its own slot, starting at zero.
    static std::deque<intptr_t>* slots = new std::deque<intptr_t>();
    slots->push_back(0);
    return &slots->back();
}

bool emptyRect(const Rect16& r)
{
    // Inverted rectangles count as empty too, e.g. {top 5, bottom 2} or {left 0, right 0}.
    return r.bottom <= r.top || r.right <= r.left;
}

// Makes the host's services reachable for the duration of one plug-in call.
class ActiveCall {
public:
    // The statics are set for the scope of one plug-in call; procedures the plug-in keeps and
    // calls later find them null and answer as if no host were there.
    ActiveCall(FilterHost* host, HostMemory* memory, HostDescriptors* descriptors, HostChannels* channels)
    {
        activeHost = host;
        HostMemory::active = memory;
        HostDescriptors::active = descriptors;
        HostChannels::active = channels;
    }
    ~ActiveCall()
    {
        // Runs on every exit, including one by exception; copying is deleted so the clearing
        // happens exactly once per call.
        activeHost = nullptr;
        HostMemory::active = nullptr;
        HostDescriptors::active = nullptr;
        HostChannels::active = nullptr;
    }
    ActiveCall(const ActiveCall&) = delete;
    ActiveCall& operator=(const ActiveCall&) = delete;
};

} // namespace

// The C procedures of the filter record and the basic suite.
struct FilterHostProcs {
    // Reports outside a call are dropped.
    static void progress(int32_t done, int32_t total)
    {
        if (activeHost)
            activeHost->progress(done, total);
    }
    // Outside a call the filter is never told to abort.
    static bool abort() { return activeHost && activeHost->aborted(); }
    static int16_t advanceState() { return activeHost ? activeHost->advanceState() : hostError; }
    // Only the two suites named here, each at its exact version, are handed out, and a fault
    // switch in the setup can withhold either; any other request leaves *suite untouched and
    // answers the error.
    static int32_t acquireSuite(const char* name, int32_t version, const void** suite)
    {
        if (!activeHost || !name || !suite)
            return hostError;
        const HostSetup& setup = activeHost->setup_;
        if (std::strcmp(name, channelPortsSuiteName) == 0 && version == channelPortsSuiteVersion &&
            !setup.noChannelPortsSuite) {
            *suite = activeHost->channels_.suite();
            return 0;
        }
        if (std::strcmp(name, bufferSuiteName) == 0 && version == bufferSuiteVersion && !setup.noBufferSuite) {
            *suite = activeHost->memory_.bufferSuite();
            return 0;
        }
        return hostError;
    }
    // Suites belong to the host and live as long as it, so there is nothing to release.
    static int32_t releaseSuite(const char* /*name*/, int32_t /*version*/) { return 0; }
};

// Any value not listed, including negative ones, reads as "unknown".
const char* selectorName(int16_t selector)
{
    switch (selector) {
    case filterSelectorAbout:
        return "about";
    case filterSelectorParameters:
        return "parameters";
    case filterSelectorPrepare:
        return "prepare";
    case filterSelectorStart:
        return "start";
    case filterSelectorContinue:
        return "continue";
    case filterSelectorFinish:
        return "finish";
    default:
        return "unknown";
    }
}

// channels_ is built from setup_.failReads after setup_ has been moved in; this works because
// setup_ is declared before channels_ and members initialise in declaration order, as descriptors_
// relies on memory_ being built first.
FilterHost::FilterHost(PluginEntryProc entry, TestDocument& document, HostSetup setup)
    : entry_(entry),
      document_(document),
      setup_(std::move(setup)),
      dataSlot_(newDataSlot()),
      descriptors_(memory_),
      channels_(document, setup_.failReads, setup_.failWrites)
{
    channels_.offersBlur = !setup_.noBlurOperation;
    channels_.failBlur = setup_.failBlurOperation;
    // A negative count gives no layers; the layers are chained through next with the last one
    // null, and since the vector is only resized here the pointers stay valid.
    layers_.resize(size_t(std::max(setup_.layers, 0)));
    for (size_t i = 0; i < layers_.size(); ++i)
        layers_[i].next = i + 1 < layers_.size() ? &layers_[i + 1] : nullptr;
    memory_.refuseHandles = setup_.nullHandles;
    memory_.refuseBuffersFrom = setup_.nullBuffersFrom;
    basicSuite_ = {&FilterHostProcs::acquireSuite, &FilterHostProcs::releaseSuite};
    descriptorParameters_.readProcs = descriptors_.readProcs();
    descriptorParameters_.writeProcs = descriptors_.writeProcs();
    // The about record gets nothing but the basic suite, or null when that fault is set.
    aboutRecord_.sSPBasic = setup_.noBasicSuite ? nullptr : &basicSuite_;

    record_.hostSignature = setup_.signature;
    record_.abortProc = &FilterHostProcs::abort;
    record_.progressProc = &FilterHostProcs::progress;
    // No parameters until the filter allocates them or setParameterBytes supplies some.
    record_.parameters = nullptr;
    record_.handleProcs = memory_.handleProcs();
    // The record points at members of this host, which is one reason a host cannot be copied.
    record_.descriptorParameters = setup_.noDescriptorProcs ? nullptr : &descriptorParameters_;
    record_.documentInfo = &description_;
    record_.sSPBasic = setup_.noBasicSuite ? nullptr : &basicSuite_;
    record_.advanceState = &FilterHostProcs::advanceState;
}

FilterHost::~FilterHost() = default;

// Recomputed before every call, so the record follows the document as it is now; colour channels
// are described only on the ChannelPorts path, leaving an advance-state filter to get its pixels
// from advanceState.
void FilterHost::refreshDescription()
{
    record_.imageMode = document_.imageMode();
    record_.haveMask = document_.selection.has_value();
    description_.depth = document_.depth;
    description_.bounds = document_.bounds();
    channels_.describe(description_, setup_.path == PixelPath::channelPorts);
    description_.layers = layers_.empty() ? nullptr : layers_.data();
    // An empty profile is passed as a null pointer with size 0.
    description_.iccProfileData = document_.iccProfile.empty() ? nullptr : document_.iccProfile.data();
    description_.iccProfileSize = uint32_t(document_.iccProfile.size());
}

// Uses the about record and skips refreshDescription, so the document description is not updated
// for this selector.
int16_t FilterHost::about()
{
    ActiveCall active(this, &memory_, &descriptors_, &channels_);
    int16_t result = 0;
    entry_(filterSelectorAbout, &aboutRecord_, dataSlot_, &result);
    return result;
}

int16_t FilterHost::call(int16_t selector)
{
    ActiveCall active(this, &memory_, &descriptors_, &channels_);
    refreshDescription();
    int16_t result = 0;
    entry_(selector, &record_, dataSlot_, &result);
    // Continue rounds run only after a start; they stop at the first nonzero result, after
    // continueLimit rounds, or once the filter has emptied inRect, outRect and maskRect together.
    for (int round = 0; selector == filterSelectorStart && result == 0 && round < continueLimit &&
                        !(emptyRect(record_.inRect) && emptyRect(record_.outRect) && emptyRect(record_.maskRect));
         ++round)
        entry_(filterSelectorContinue, &record_, dataSlot_, &result);
    // The last output the filter was handed is taken when its call returns.
    commitOutput();
    // Any descriptor handle still in the parameters is dealt with after every selector, so none is
    // carried into the next call.
    takeDescriptor(selector);
    return result;
}

// Runs caller code with the statics set and a fresh description, without calling the entry or the
// continue loop.
void FilterHost::insideCall(const std::function<void(FilterRecord&)>& work)
{
    ActiveCall active(this, &memory_, &descriptors_, &channels_);
    refreshDescription();
    work(record_);
}

void FilterHost::takeDescriptor(int16_t selector)
{
    HostHandle& descriptor = descriptorParameters_.descriptor;
    // Only a finish that leaves a handle this host's memory owns yields a decoded recording; in
    // every other case the handle is just disposed, and the slot is cleared so the next start
    // begins without one.
    if (!descriptor)
        return;
    // After a finish it is the filter's recording; after any other call, one
    // handed in that the filter did not take.
    if (selector == filterSelectorFinish && memory_.owns(descriptor))
        recordedDescriptor = decodeDescriptor(descriptor->bytes);
    memory_.disposeHandle(descriptor);
    descriptor = nullptr;
}

void FilterHost::setPlay(PlayDialog play, bool withDescriptor)
{
    // Any handle left in the slot is disposed before it is replaced; with no recording, or
    // withDescriptor false, the start gets null.
    descriptorParameters_.playInfo = play;
    if (descriptorParameters_.descriptor)
        memory_.disposeHandle(descriptorParameters_.descriptor);
    descriptorParameters_.descriptor = withDescriptor && recordedDescriptor
                                           ? memory_.copyHandle(encodeDescriptor(*recordedDescriptor))
                                           : nullptr;
}

FlowRun FilterHost::runFlow(Flow flow, bool dialog)
{
    // Repeat and play run prepare, start, finish; interactive puts parameters first. E.g. an
    // interactive run whose prepare returns -1 stops with calls {parameters 0, prepare -1} and
    // result -1, unless continueAfterError lets start and finish run too.
    std::vector<int16_t> selectors = {filterSelectorPrepare, filterSelectorStart, filterSelectorFinish};
    if (flow == Flow::interactive)
        selectors.insert(selectors.begin(), filterSelectorParameters);

    FlowRun run;
    for (int16_t selector : selectors) {
        // Play information is set only just before start: interactive shows the dialog with no
        // descriptor, play hands in the recording and shows the dialog only when asked, and repeat
        // runs silently without one.
        if (selector == filterSelectorStart) {
            if (flow == Flow::interactive)
                setPlay(playDialogDisplay, false);
            else if (flow == Flow::play)
                setPlay(dialog ? playDialogDisplay : playDialogDontDisplay, true);
            else
                setPlay(playDialogDontDisplay, false);
        }
        const int16_t result = call(selector);
        run.calls.push_back({selector, result});
        // Keeps the first error even when later calls also fail.
        if (result != 0 && run.result == 0)
            run.result = result;
        if (result != 0 && !setup_.continueAfterError)
            break;
    }
    return run;
}

std::vector<unsigned char> FilterHost::parameterBytes() const
{
    // Empty both when there is no handle and when the handle is not one this host's memory owns.
    if (!record_.parameters || !memory_.owns(record_.parameters))
        return {};
    return record_.parameters->bytes;
}

void FilterHost::setParameterBytes(const std::vector<unsigned char>& bytes)
{
    if (record_.parameters)
        memory_.disposeHandle(record_.parameters);
    // The new handle is a copy owned by the host's memory, which is what parameterBytes later
    // requires.
    record_.parameters = memory_.copyHandle(bytes);
}

void FilterHost::progress(int32_t done, int32_t total)
{
    // Only reports out of 100 keep their value: (50, 100) records 50, (3, 10) records -1.
    progress_.push_back(total == 100 ? done : -1);
}

bool FilterHost::aborted()
{
    // With abortAfterProgress 2, abort answers false after one report and true from the second; 0
    // aborts from the outset, and a negative value never does.
    return setup_.abortAfterProgress >= 0 && int(progress_.size()) >= setup_.abortAfterProgress;
}

//-----------------------------------------------------------------------------
// Advance state
//-----------------------------------------------------------------------------

Plane* FilterHost::advancePlane(int index)
{
    // Indices 0..n-1 are the colour planes and n the transparency when there is one; for RGB with
    // transparency, 3 is transparency and 4 is null.
    if (index >= 0 && size_t(index) < document_.colour.size())
        return &document_.colour[size_t(index)];
    if (size_t(index) == document_.colour.size() && document_.transparency)
        return &*document_.transparency;
    return nullptr;
}

// Copies planes lo..hi of the rectangle between the document and `buffer`,
// where they are interleaved with rows `rowBytes` apart: into the buffer, or
// back into the document when `toDocument`. False when a plane is missing.
bool FilterHost::copyPlanes(unsigned char* buffer, const Rect16& rect, int lo, int hi, size_t rowBytes,
                            bool toDocument)
{
    // Bytes per sample: 8 bits gives 1, 16 gives 2, 32 gives 4.
    const size_t sample = size_t(document_.depth / 8);
    const size_t planes = size_t(hi - lo + 1);
    const size_t width = size_t(rect.right - rect.left);
    for (int p = lo; p <= hi; ++p) {
        Plane* plane = advancePlane(p);
        // Planes before the missing one have already been copied when this returns false.
        if (!plane)
            return false;
        for (int y = rect.top; y < rect.bottom; ++y) {
            // At 16 bits with planes 0..2, a pixel spans 6 bytes and plane p sits at byte 2*p
            // within it.
            unsigned char* interleavedRow = buffer + size_t(y - rect.top) * rowBytes + size_t(p - lo) * sample;
            unsigned char* planeRow = plane->bytes.data() + size_t(y) * plane->rowBytes() + size_t(rect.left) * sample;
            for (size_t x = 0; x < width; ++x) {
                unsigned char* interleaved = interleavedRow + x * planes * sample;
                unsigned char* own = planeRow + x * sample;
                std::memcpy(toDocument ? own : interleaved, toDocument ? interleaved : own, sample);
            }
        }
    }
    return true;
}

// Planes lo..hi of the rectangle, interleaved, rows `rowBytes` apart.
bool FilterHost::fillPlanes(std::vector<unsigned char>& buffer, const Rect16& rect, int lo, int hi,
                            int32_t& rowBytes)
{
    // The rectangle must lie inside the document and the plane range must not be reversed. E.g. a
    // 10-pixel-wide rect over planes 0..2 at 8 bits gives rowBytes 30.
    if (rect.top < 0 || rect.left < 0 || rect.bottom > document_.height || rect.right > document_.width || hi < lo)
        return false;
    const size_t sample = size_t(document_.depth / 8);
    const size_t planes = size_t(hi - lo + 1);
    const size_t width = size_t(rect.right - rect.left);
    rowBytes = int32_t(width * planes * sample);
    // Zero-filled first; copyPlanes then overwrites every sample of the rectangle.
    buffer.assign(size_t(rowBytes) * size_t(rect.bottom - rect.top), 0);
    return copyPlanes(buffer.data(), rect, lo, hi, size_t(rowBytes), false);
}

// The selection at the document's depth: as it is when held at that depth,
// else converted from its 8-bit levels.
bool FilterHost::fillMask(const Rect16& rect, int32_t& rowBytes)
{
    // Fails when there is no selection or the rectangle leaves the document.
    if (!document_.selection || rect.top < 0 || rect.left < 0 || rect.bottom > document_.height ||
        rect.right > document_.width)
        return false;
    const int depth = document_.depth;
    const Plane& held = *document_.selection;
    // The whole selection is copied or converted on each call before the rectangle is cut out.
    const Plane atDepth = held.depth == depth ? held : selectionAtDepth(held, depth);
    Plane mask(rect.right - rect.left, rect.bottom - rect.top, depth);
    for (int y = 0; y < mask.height; ++y)
        std::memcpy(mask.bytes.data() + size_t(y) * mask.rowBytes(),
                    atDepth.bytes.data() + size_t(rect.top + y) * atDepth.rowBytes() +
                        size_t(rect.left) * atDepth.sampleBytes(),
                    mask.rowBytes());
    rowBytes = int32_t(mask.rowBytes());
    // Held in mask_ so the pointer given to the filter stays valid until the next advance.
    mask_ = std::move(mask.bytes);
    return true;
}

void FilterHost::commitOutput()
{
    if (!pending_)
        return;
    // Cleared before copying, so a second commit in the same round does nothing.
    const PendingOutput out = *pending_;
    pending_.reset();
    copyPlanes(output_.data(), out.rect, out.lo, out.hi, size_t(out.rowBytes), true);
    for (int p = out.lo; p <= out.hi; ++p)
        channels_.countWrite(size_t(p) < document_.colour.size() ? std::to_string(p) : "transparency");
}

int16_t FilterHost::advanceState()
{
    // The filter's edits to the previous outData are taken before output_ is refilled for the new
    // rectangles.
    commitOutput();
    ++advanceCalls_;
    record_.inData = nullptr;
    record_.outData = nullptr;
    record_.maskData = nullptr;
    // Counted and cleared even when this call then fails, so a failure leaves the filter no stale
    // pointers.
    record_.inRowBytes = record_.outRowBytes = record_.maskRowBytes = 0;
    if (setup_.failAdvanceState)
        return hostError;

    // With shortRowBytes the filter is told one byte less per row than the buffers hold.
    const int32_t shorten = setup_.shortRowBytes ? 1 : 0;
    int32_t rowBytes = 0;
    if (!emptyRect(record_.inRect)) {
        if (!fillPlanes(input_, record_.inRect, record_.inLoPlane, record_.inHiPlane, rowBytes))
            return hostError;
        record_.inData = setup_.nullAdvanceData ? nullptr : input_.data();
        record_.inRowBytes = rowBytes - shorten;
    }
    if (!emptyRect(record_.outRect)) {
        if (!fillPlanes(output_, record_.outRect, record_.outLoPlane, record_.outHiPlane, rowBytes))
            return hostError;
        record_.outData = setup_.nullAdvanceData ? nullptr : output_.data();
        record_.outRowBytes = rowBytes - shorten;
        // Only an output handed out whole is taken back.
        if (record_.outData && !shorten)
            pending_ = PendingOutput{record_.outRect, record_.outLoPlane, record_.outHiPlane, rowBytes};
    }
    // The mask is offered only when the document has a selection, whatever maskRect asks for.
    if (record_.haveMask && !emptyRect(record_.maskRect)) {
        if (!fillMask(record_.maskRect, rowBytes))
            return hostError;
        record_.maskData = setup_.nullAdvanceData ? nullptr : mask_.data();
        record_.maskRowBytes = rowBytes - shorten;
    }
    return 0;
}

} // namespace filter_host
