/*
 * Buffers come from the Buffer suite when it offers both procedures, and from owned memory
 * otherwise; suite_ records which, so release frees each the right way.
 */
#include "filter/host_buffer.h"

#include <new>

bool HostBuffer::allocate(const BufferSuite2* suite, size_t bytes)
{
    release();
    // Zero bytes gives no buffer, and the old one is already released.
    if (bytes == 0)
        return false;
    if (suite && suite->newBuffer && suite->disposeBuffer) {
        data_ = suite->newBuffer(nullptr, bytes);
        if (data_)
            suite_ = suite;
    } else {
        own_.reset(new (std::nothrow) unsigned char[bytes]);
        data_ = own_.get();
    }
    size_ = data_ ? bytes : 0;
    return data_ != nullptr;
}

void HostBuffer::release()
{
    if (data_ && suite_)
        suite_->disposeBuffer(&data_);
    own_.reset();
    data_ = nullptr;
    size_ = 0;
    suite_ = nullptr;
}
