// A buffer of the filter run: from the host's Buffer suite when there is one,
// otherwise from our own memory (a host may pass the entry's checks without
// the suite). Released on every way out of the run.
#pragma once

#include "filter/host/host_suites.h"

#include <cstddef>
#include <memory>

class HostBuffer {
public:
    HostBuffer() = default;
    ~HostBuffer() { release(); }
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;

    // Replaces the buffer by one of `bytes` bytes; false when none is given.
    bool allocate(const BufferSuite2* suite, size_t bytes);
    void release();

    void* data() const { return data_; }
    size_t size() const { return size_; }

private:
    const BufferSuite2* suite_ = nullptr; // the suite that gave data_
    std::unique_ptr<unsigned char[]> own_; // without a suite
    void* data_ = nullptr;
    size_t size_ = 0;
};
