// The test host: drives a filter plug-in's entry point over a TestDocument as
// a photo editor would. It fills the filter record, offers the basic suite,
// the ChannelPorts and Buffer suites, handles, action descriptors and the
// advance-state protocol, runs the interactive, repeat and play flows, keeps
// the parameters handle and the recorded descriptor between runs, and can
// inject faults.
//
// One host exists at a time: the C procedures it hands the plug-in reach it
// while one of its calls is in progress.
#pragma once

#include "filter/host/filter_record.h"
#include "tools/filter_host/host_channels.h"
#include "tools/filter_host/host_descriptors.h"
#include "tools/filter_host/host_memory.h"
#include "tools/filter_host/test_document.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace filter_host {

// How the host describes the target layer: with its colour channels (the
// plug-in reads them through ChannelPorts) or without (advance state).
enum class PixelPath { channelPorts, advanceState };

struct HostSetup {
    uint32_t signature = fourCharCode("CVth");
    PixelPath path = PixelPath::channelPorts;
    // Go on with a flow after a call that returned an error, as a lenient
    // host might; otherwise the flow stops there.
    bool continueAfterError = false;

    // Faults.
    bool noChannelPortsSuite = false;
    bool noBufferSuite = false;
    bool noBasicSuite = false;
    bool noDescriptorProcs = false;
    std::set<std::string> failReads;  // channel names (host_channels.h)
    std::set<std::string> failWrites; // channel names
    bool nullHandles = false;          // newHandle gives null
    int nullBuffersFrom = -1;          // the Buffer suite gives null from this request on
    bool nullAdvanceData = false;      // advance state hands out null data
    bool shortRowBytes = false;        // advance state rows one byte short
    bool failAdvanceState = false;     // advance state answers an error
    int abortAfterProgress = -1;       // abort once this many progress calls were made
    bool noBlurOperation = false;      // the ChannelPorts suite does not offer the Gaussian blur
    bool failBlurOperation = false;    // applying the Gaussian blur fails

    // Layer descriptions of the document (its one layer, by default).
    int layers = 1;
};

enum class Flow {
    interactive, // parameters, prepare, start (dialog), finish
    repeat,      // prepare, start, finish: the last settings, no descriptor
    play,        // prepare, start with the recorded descriptor, finish
};

struct SelectorCall {
    int16_t selector;
    int16_t result;
};

struct FlowRun {
    std::vector<SelectorCall> calls;
    // The first error, or 0.
    int16_t result = 0;
};

class FilterHost {
public:
    FilterHost(PluginEntryProc entry, TestDocument& document, HostSetup setup);
    ~FilterHost();
    FilterHost(const FilterHost&) = delete;
    FilterHost& operator=(const FilterHost&) = delete;

    int16_t about();
    int16_t call(int16_t selector);
    // Runs `work` as the plug-in's code runs during a call: the host's
    // procedures and suites answer and the record describes the document.
    // For the plug-in's operations that no selector reaches.
    void insideCall(const std::function<void(FilterRecord&)>& work);
    // `dialog` asks a play for the dialog.
    FlowRun runFlow(Flow flow, bool dialog = false);

    // The descriptor a play hands in; a finish replaces it with the recording.
    std::optional<Descriptor> recordedDescriptor;
    // The play information of the next start (set by runFlow).
    void setPlay(PlayDialog play, bool withDescriptor);

    // The parameters handle's bytes; empty when there is none.
    std::vector<unsigned char> parameterBytes() const;
    void setParameterBytes(const std::vector<unsigned char>& bytes);

    const std::vector<int32_t>& progressReports() const { return progress_; }
    int channelReads(const std::string& name) const { return channels_.reads(name); }
    int channelWrites(const std::string& name) const { return channels_.writes(name); }
    int advanceStateCalls() const { return advanceCalls_; }
    int blursApplied() const { return channels_.blursApplied(); }
    size_t liveMemoryPorts() const { return channels_.liveMemoryPorts(); }
    // What the plug-in holds and has not given back (outside a call).
    size_t liveBuffers() const { return memory_.liveBuffers(); }
    size_t liveHandles() const { return memory_.liveHandles(); }
    int heldLocks() const { return memory_.heldLocks(); }
    size_t openDescriptorTokens() const { return descriptors_.openTokens(); }

    FilterRecord& record() { return record_; }
    TestDocument& document() { return document_; }

private:
    int16_t advanceState();
    void commitOutput();
    void takeDescriptor(int16_t selector);
    bool copyPlanes(unsigned char* buffer, const Rect16& rect, int lo, int hi, size_t rowBytes, bool toDocument);
    bool fillPlanes(std::vector<unsigned char>& buffer, const Rect16& rect, int lo, int hi, int32_t& rowBytes);
    bool fillMask(const Rect16& rect, int32_t& rowBytes);
    Plane* advancePlane(int index);
    void progress(int32_t done, int32_t total);
    bool aborted();
    void refreshDescription();

    PluginEntryProc entry_;
    TestDocument& document_;
    HostSetup setup_;
    intptr_t* dataSlot_;
    HostMemory memory_;
    HostDescriptors descriptors_;
    HostChannels channels_;
    SPBasicSuite basicSuite_;
    DescriptorParameters descriptorParameters_ = {};
    DocumentDescription description_ = {};
    std::vector<LayerDescription> layers_;
    AboutRecord aboutRecord_ = {};
    FilterRecord record_ = {};

    std::vector<int32_t> progress_;
    int advanceCalls_ = 0;
    std::vector<unsigned char> input_;
    std::vector<unsigned char> output_;
    std::vector<unsigned char> mask_;
    struct PendingOutput {
        Rect16 rect;
        int lo;
        int hi;
        int32_t rowBytes;
    };
    std::optional<PendingOutput> pending_;

    friend struct FilterHostProcs;
};

// The usual spelling of a selector, for reports.
const char* selectorName(int16_t selector);

} // namespace filter_host
