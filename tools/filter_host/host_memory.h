// The test host's memory services: handles (the parameters handle, action
// descriptors) and the Buffer suite. Everything handed to the plug-in is
// tracked, so a test can tell what it failed to give back.
#pragma once

#include "filter/host/host_handles.h"
#include "filter/host/host_suites.h"

#include <cstddef>
#include <memory>
#include <set>
#include <vector>

// The host's record behind a HostHandle.
struct HostHandleRecord {
    std::vector<unsigned char> bytes;
    int locks = 0;
};

namespace filter_host {

class HostMemory {
public:
    HostMemory();
    ~HostMemory();
    HostMemory(const HostMemory&) = delete;
    HostMemory& operator=(const HostMemory&) = delete;

    // Faults: newHandle gives null; newBuffer gives null from its request
    // number refuseBuffersFrom on (0: always, -1: never).
    bool refuseHandles = false;
    int refuseBuffersFrom = -1;

    HostHandle newHandle(size_t size);
    void disposeHandle(HostHandle handle);
    HostHandle copyHandle(const std::vector<unsigned char>& bytes);
    bool owns(HostHandle handle) const;

    size_t liveHandles() const { return handles_.size(); }
    size_t liveBuffers() const { return buffers_.size(); }
    // Locks taken and not yet released, over every live handle.
    int heldLocks() const;

    HandleProcs* handleProcs() { return &handleProcs_; }
    BufferSuite2* bufferSuite() { return &bufferSuite_; }

    // The memory the C procedures reach (set by the host around each call).
    static HostMemory* active;

private:
    // A new tracked handle holding `bytes`.
    HostHandle keep(std::vector<unsigned char> bytes);

    std::set<std::unique_ptr<HostHandleRecord>> handles_;
    std::set<std::unique_ptr<unsigned char[]>> buffers_;
    int bufferRequests_ = 0;
    HandleProcs handleProcs_;
    BufferSuite2 bufferSuite_;

    friend struct HostMemoryProcs;
};

} // namespace filter_host
