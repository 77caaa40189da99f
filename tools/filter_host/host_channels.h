// The test host's channels and its ChannelPorts suite: every plane of the
// document as a ReadChannelDesc with a read and a write port, reads and
// writes counted per channel, and failures injected per channel. The suite
// also reads scaled, makes ports over host memory and offers a Gaussian blur
// (host_operations.h) from one port to another.
//
// Channel names: "0", "1", "2" (and "3" for CMYK) for the colour planes in
// order, "transparency", "layer-mask", "selection".
#pragma once

#include "filter/host/host_document.h"
#include "tools/filter_host/test_document.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The host's record behind a ChannelPort.
struct HostChannelPortRecord {
    std::string name;
    filter_host::Plane* plane = nullptr;
    // Where the plane's first sample lies in document coordinates.
    int32_t top = 0;
    int32_t left = 0;
    bool failRead = false;
    bool failWrite = false;
};

namespace filter_host {

class HostChannels {
public:
    HostChannels(TestDocument& document, const std::set<std::string>& failReads,
                 const std::set<std::string>& failWrites);
    ~HostChannels();
    HostChannels(const HostChannels&) = delete;
    HostChannels& operator=(const HostChannels&) = delete;

    // Fills the channel lists of `description` (colour planes only when
    // `describeColour`), resetting each channel's bounds to the reported ones.
    void describe(DocumentDescription& description, bool describeColour);

    ChannelPortsSuite3* suite() { return &suite_; }
    int reads(const std::string& name) const;
    int writes(const std::string& name) const;
    // A write taken through advance state, counted as the port's are.
    void countWrite(const std::string& name) { ++writes_[name]; }
    // Ports over host memory that the plug-in made and has not disposed.
    size_t liveMemoryPorts() const { return memoryPorts_.size(); }
    int blursApplied() const { return blursApplied_; }

    // Faults: the blur is not offered; applying it fails.
    bool offersBlur = true;
    bool failBlur = false;

    static HostChannels* active;

private:
    struct Channel {
        HostChannelPortRecord port;
        ReadChannelDesc desc;
    };
    Channel* add(const std::string& name, Plane* plane, int depth, const std::set<std::string>& failReads,
                 const std::set<std::string>& failWrites);
    static ReadChannelDesc* link(const std::vector<Channel*>& channels);

    TestDocument& document_;
    std::vector<std::unique_ptr<Channel>> channels_;
    struct MemoryPort {
        HostChannelPortRecord port;
        Plane plane;
    };
    std::vector<std::unique_ptr<MemoryPort>> memoryPorts_;
    int blursApplied_ = 0;
    std::vector<Channel*> colour_;
    Channel* transparency_ = nullptr;
    Channel* layerMask_ = nullptr;
    Channel* selection_ = nullptr;
    std::map<std::string, int> reads_;
    std::map<std::string, int> writes_;
    ChannelPortsSuite3 suite_;

    friend struct HostChannelProcs;
};

} // namespace filter_host
