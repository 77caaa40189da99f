/*
 * Each call checks the host's procedures before it uses them, and a missing one makes the call
 * answer null, false or success without acting. The descriptor closers keep the descriptor slot of
 * DescriptorParameters consistent: closing a reader disposes the handle the host handed over and
 * empties the slot, and closing a writer swaps the new handle in. HandleBytes locks a handle for
 * one scope and unlocks it only when it took the lock.
 */
#include "filter/host/host_kit.h"

// The basic suite of the current call; null until the filter entry sets it.
SPBasicSuite* sSPBasic = nullptr;

HostHandle HostNewHandle(const HandleProcs* procs, int32_t size)
{
    if (!procs || !procs->newHandle)
        return nullptr;
    return procs->newHandle(size);
}

bool HostDescriptorAvailable(const DescriptorParameters* parameters, bool* canRead, bool* canWrite)
{
    const ReadDescriptorProcs* read = parameters ? parameters->readProcs : nullptr;
    const WriteDescriptorProcs* write = parameters ? parameters->writeProcs : nullptr;
    const bool readable = read && read->openReader && read->closeReader && read->getKey && read->getInteger &&
                          read->getFloat && read->getBoolean;
    const bool writable = write && write->openWriter && write->closeWriter && write->putInteger &&
                          write->putFloat && write->putBoolean;
    if (canRead)
        *canRead = readable;
    if (canWrite)
        *canWrite = writable;
    // Either direction is enough for true, so a host with only the read procedures still passes;
    // callers that need one side check the flags.
    return readable || writable;
}

bool HostPlayDialog(const DescriptorParameters* parameters)
{
    return parameters && parameters->playInfo == playDialogDisplay;
}

int16_t HostCloseReader(DescriptorParameters* parameters, const HandleProcs* procs, ReadDescriptorRef* reader)
{
    // A reader never opened (null) is not an error: nothing is closed and the descriptor stays in
    // the slot.
    if (!parameters || !parameters->readProcs || !parameters->readProcs->closeReader || !reader || !*reader)
        return resultNoError;
    const int16_t error = parameters->readProcs->closeReader(*reader);
    *reader = nullptr;
    // Disposed and cleared whatever the close answered; the close's error still goes back to the
    // caller.
    if (parameters->descriptor && procs && procs->disposeHandle)
        procs->disposeHandle(parameters->descriptor);
    parameters->descriptor = nullptr;
    return error;
}

int16_t HostCloseWriter(DescriptorParameters* parameters, const HandleProcs* procs, WriteDescriptorRef* writer)
{
    if (!parameters || !parameters->writeProcs || !parameters->writeProcs->closeWriter || !writer || !*writer)
        return resultNoError;
    HostHandle written = nullptr;
    const int16_t error = parameters->writeProcs->closeWriter(*writer, &written);
    *writer = nullptr;
    // A writer that gave nothing leaves the host's descriptor as it was.
    if (!written)
        return error;
    if (parameters->descriptor && procs && procs->disposeHandle)
        procs->disposeHandle(parameters->descriptor);
    parameters->descriptor = written;
    return error;
}

void PISetRect(Rect16* rect, int16_t top, int16_t left, int16_t bottom, int16_t right)
{
    rect->top = top;
    rect->left = left;
    rect->bottom = bottom;
    rect->right = right;
}

HandleBytes::HandleBytes(const HandleProcs* procs, HostHandle handle, int32_t neededSize)
    : procs_(procs), handle_(handle)
{
    if (!procs_ || !handle_ || !procs_->lock || !procs_->unlock)
        return;
    // Without a size query a handle the host made elsewhere is taken at its
    // word; with one, a short handle is never read past its end.
    if (procs_->getSize && procs_->getSize(handle_) < neededSize)
        return;
    data_ = static_cast<unsigned char*>(procs_->lock(handle_));
}

HandleBytes::~HandleBytes()
{
    // Unlocks only what the constructor locked, because a handle refused at construction was never
    // locked.
    if (data_)
        procs_->unlock(handle_);
}
