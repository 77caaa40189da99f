// The small utility kit between the filter and the host: the plug-in's block
// in the host's data slot, new handles, the checks around descriptor
// procedures and the rectangle setter. Every call checks the host's
// procedures before it uses them.
#pragma once

#include "filter/host/filter_record.h"

#include <cstdint>
#include <memory>
#include <new>

// The host's basic suite of the current call, set by the filter entry.
extern SPBasicSuite* sSPBasic;

// The plug-in's block of type Block kept in the host's data slot: the block
// already there, or a new one that `init` prepares before it is stored.
// Null when none can be allocated. The block is never freed: the host keeps
// it for the life of the process.
template <typename Block, typename Init>
Block* AllocateGlobals(intptr_t* dataSlot, Init&& init)
{
    if (*dataSlot != 0)
        return reinterpret_cast<Block*>(*dataSlot);
    std::unique_ptr<Block> block(new (std::nothrow) Block());
    if (!block)
        return nullptr;
    init(*block);
    *dataSlot = reinterpret_cast<intptr_t>(block.get());
    return block.release();
}

// A new handle of `size` bytes, or null when the host has no handle
// procedures or gives none.
HostHandle HostNewHandle(const HandleProcs* procs, int32_t size);

// Whether the host offers descriptor procedures; each flag, when given, says
// whether every read or every write procedure is there.
bool HostDescriptorAvailable(const DescriptorParameters* parameters, bool* canRead, bool* canWrite);

// Whether the action being played asks for the dialog.
bool HostPlayDialog(const DescriptorParameters* parameters);

// Closes the reader (null afterwards) and releases the descriptor it read,
// which the host handed over. Returns the close's result.
int16_t HostCloseReader(DescriptorParameters* parameters, const HandleProcs* procs, ReadDescriptorRef* reader);

// Closes the writer (null afterwards) and puts the new descriptor in the
// host's place, releasing the one that was there. Returns the close's result.
int16_t HostCloseWriter(DescriptorParameters* parameters, const HandleProcs* procs, WriteDescriptorRef* writer);

void PISetRect(Rect16* rect, int16_t top, int16_t left, int16_t bottom, int16_t right);

// The bytes of a host handle, locked for one scope. Empty (null data) when the
// handle is null, the host cannot lock it or it is shorter than needed.
class HandleBytes {
public:
    HandleBytes(const HandleProcs* procs, HostHandle handle, int32_t neededSize);
    ~HandleBytes();
    HandleBytes(const HandleBytes&) = delete;
    HandleBytes& operator=(const HandleBytes&) = delete;

    unsigned char* data() const { return data_; }

private:
    const HandleProcs* procs_;
    HostHandle handle_;
    unsigned char* data_ = nullptr;
};
