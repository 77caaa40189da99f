// The test host's action descriptors: keyed booleans, integers and floats in
// a handle, with the read and write procedures the plug-in uses. The host
// keeps a recorded descriptor between runs and hands a copy of it to each
// play.
#pragma once

#include "filter/host/host_descriptors.h"
#include "tools/filter_host/host_memory.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace filter_host {

struct DescriptorEntry {
    uint32_t key = 0;
    uint32_t type = 0; // descriptorTypeBoolean, descriptorTypeInteger or descriptorTypeFloat
    double value = 0.0;
};
using Descriptor = std::vector<DescriptorEntry>;

// The four-character code of the first four characters of `text`.
uint32_t fourCharCodeOf(const std::string& text);

std::vector<unsigned char> encodeDescriptor(const Descriptor& descriptor);
std::optional<Descriptor> decodeDescriptor(const std::vector<unsigned char>& bytes);

// "IsMB=true IsHB=0 SenF=100 SSdF=0"
std::string describeDescriptor(const Descriptor& descriptor);
// "IsMB=1,IsHB=2,SenF=150,SSdF=50": IsMB is a boolean (1/0/true/false), IsHB
// an integer, SenF and SSdF floats; any other four-character key an integer.
// Nothing when the text does not parse.
std::optional<Descriptor> parseDescriptor(const std::string& text);

class HostDescriptors {
public:
    explicit HostDescriptors(HostMemory& memory);
    ~HostDescriptors();
    HostDescriptors(const HostDescriptors&) = delete;
    HostDescriptors& operator=(const HostDescriptors&) = delete;

    ReadDescriptorProcs* readProcs() { return &readProcs_; }
    WriteDescriptorProcs* writeProcs() { return &writeProcs_; }
    // Readers and writers the plug-in opened and has not closed.
    size_t openTokens() const { return readers_.size() + writers_.size(); }

    static HostDescriptors* active;

private:
    HostMemory& memory_;
    std::set<std::unique_ptr<HostDescriptorReader>> readers_;
    std::set<std::unique_ptr<HostDescriptorWriter>> writers_;
    ReadDescriptorProcs readProcs_;
    WriteDescriptorProcs writeProcs_;

    friend struct HostDescriptorProcs;
};

} // namespace filter_host
