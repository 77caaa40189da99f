// A bundle resource read whole into the malloc'ed buffer loadResource hands
// out, freed once when the holder goes, whatever way the caller leaves.
#pragma once

#include "shell/bundle_resources.h"

#include <cstdint>
#include <cstdlib>

class ResourceBuffer {
public:
    // Reads NAME.TYPE from the bundle; empty() when it is missing.
    ResourceBuffer(const char* name, const char* type) { loadResource(name, type, data_, size_); }
    ~ResourceBuffer() { std::free(data_); }
    ResourceBuffer(const ResourceBuffer&) = delete;
    ResourceBuffer& operator=(const ResourceBuffer&) = delete;

    unsigned char* data() const { return data_; }
    uint64_t size() const { return size_; }
    // Missing, or a file of no bytes.
    bool empty() const { return !data_ || size_ == 0; }

private:
    unsigned char* data_ = nullptr;
    uint64_t size_ = 0;
};
