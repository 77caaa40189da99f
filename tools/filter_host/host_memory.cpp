/*
 * Tracks every handle and buffer given to the plug-in in owning sets and answers the plug-in's C
 * procedures through the static `active` object, which each procedure checks first. A handle is
 * the address of its record, so lock and unlock only count, the bytes never moving. Buffers are
 * arrays kept until disposeBuffer finds them. newHandle honours refuseHandles and newBuffer
 * refuseBuffersFrom, while copyHandle allocates regardless.
 */
#include "tools/filter_host/host_memory.h"

#include <algorithm>
#include <new>

namespace filter_host {

HostMemory* HostMemory::active = nullptr;

// The C procedures handed to the plug-in.
struct HostMemoryProcs {
    // Negative sizes are refused before reaching HostMemory::newHandle.
    static HostHandle newHandle(int32_t size)
    {
        return HostMemory::active && size >= 0 ? HostMemory::active->newHandle(size_t(size)) : nullptr;
    }
    static void disposeHandle(HostHandle handle)
    {
        if (HostMemory::active)
            HostMemory::active->disposeHandle(handle);
    }
    // An unknown handle reports size 0, the same as a live empty one.
    static int32_t getSize(HostHandle handle)
    {
        return handle && HostMemory::active && HostMemory::active->owns(handle) ? int32_t(handle->bytes.size()) : 0;
    }
    // Each lock raises the count heldLocks sums, so a test sees locks left unreleased.
    static void* lock(HostHandle handle)
    {
        if (!handle || !HostMemory::active || !HostMemory::active->owns(handle))
            return nullptr;
        ++handle->locks;
        return handle->bytes.data();
    }
    static void unlock(HostHandle handle)
    {
        if (handle && HostMemory::active && HostMemory::active->owns(handle))
            --handle->locks;
    }
    // Each call uses up a request number, refused ones too: with refuseBuffersFrom 2, calls 0 and
    // 1 get memory and every later call gets null. A zero minimum gives null. The buffer is
    // exactly minimumSize bytes, reported back through requestedSize.
    static void* newBuffer(size_t* requestedSize, size_t minimumSize)
    {
        HostMemory* memory = HostMemory::active;
        if (!memory)
            return nullptr;
        const int request = memory->bufferRequests_++;
        if ((memory->refuseBuffersFrom >= 0 && request >= memory->refuseBuffersFrom) || minimumSize == 0)
            return nullptr;
        std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[minimumSize]);
        if (!buffer)
            return nullptr;
        if (requestedSize)
            *requestedSize = minimumSize;
        void* data = buffer.get();
        memory->buffers_.insert(std::move(buffer));
        return data;
    }
    // Clears the caller's pointer even when the buffer is not one of this memory's.
    static void disposeBuffer(void** buffer)
    {
        HostMemory* memory = HostMemory::active;
        if (!memory || !buffer || !*buffer)
            return;
        auto found = std::find_if(memory->buffers_.begin(), memory->buffers_.end(),
                                  [&](const std::unique_ptr<unsigned char[]>& b) { return b.get() == *buffer; });
        if (found != memory->buffers_.end())
            memory->buffers_.erase(found);
        *buffer = nullptr;
    }
};

HostMemory::HostMemory()
{
    handleProcs_ = {&HostMemoryProcs::newHandle, &HostMemoryProcs::disposeHandle, &HostMemoryProcs::getSize,
                    &HostMemoryProcs::lock, &HostMemoryProcs::unlock};
    bufferSuite_ = {&HostMemoryProcs::newBuffer, &HostMemoryProcs::disposeBuffer};
}

HostMemory::~HostMemory()
{
    if (active == this)
        active = nullptr;
}

HostHandle HostMemory::newHandle(size_t size)
{
    return refuseHandles ? nullptr : keep(std::vector<unsigned char>(size, 0));
}

HostHandle HostMemory::copyHandle(const std::vector<unsigned char>& bytes)
{
    return keep(bytes);
}

HostHandle HostMemory::keep(std::vector<unsigned char> bytes)
{
    auto record = std::make_unique<HostHandleRecord>();
    record->bytes = std::move(bytes);
    HostHandle handle = record.get();
    handles_.insert(std::move(record));
    return handle;
}

// Unknown handles are ignored; a handle is freed even while it still holds locks.
void HostMemory::disposeHandle(HostHandle handle)
{
    auto found = std::find_if(handles_.begin(), handles_.end(),
                              [&](const std::unique_ptr<HostHandleRecord>& h) { return h.get() == handle; });
    if (found != handles_.end())
        handles_.erase(found);
}

bool HostMemory::owns(HostHandle handle) const
{
    return std::any_of(handles_.begin(), handles_.end(),
                       [&](const std::unique_ptr<HostHandleRecord>& h) { return h.get() == handle; });
}

int HostMemory::heldLocks() const
{
    int locks = 0;
    for (const auto& handle : handles_)
        locks += handle->locks;
    return locks;
}

} // namespace filter_host
