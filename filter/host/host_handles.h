// The host filter interface: handles. A handle is a block of memory
// that the host allocates and owns; the plug-in reaches its bytes by locking
// it. The parameters handle and action descriptors are handles.
#pragma once

#include <cstdint>

// Opaque: the host's own record of one block.
typedef struct HostHandleRecord* HostHandle;

struct HandleProcs {
    // A new handle of `size` bytes, or null when the host cannot give one.
    HostHandle (*newHandle)(int32_t size);
    void (*disposeHandle)(HostHandle handle);
    // Size in bytes; 0 for null.
    int32_t (*getSize)(HostHandle handle);
    // The handle's bytes, valid until the matching unlock; null for null.
    void* (*lock)(HostHandle handle);
    void (*unlock)(HostHandle handle);
};
