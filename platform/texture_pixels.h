// The texture store's pixel conversion: float RGBA samples to the 8-bit
// samples of a texture.
//
// Each sample v becomes trunc(min(v, 1) * 255), saturated to 0..255: negative
// values and NaN give 0, 1.0 and above give 255, nothing is rounded (0.999
// gives 254).
//
// A display image of a large photo is tens of millions of samples, converted
// on every slider move, so large conversions are split among threads. Each
// part is converted exactly as the whole would be: the bytes never depend on
// the split.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// Allocates without setting the elements it makes: a texture's bytes are all
// written by the conversion, so zeroing them first would be a pass over the
// whole image for nothing.
template <class T>
class UnsetAllocator : public std::allocator<T> {
public:
    template <class U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() noexcept = default;
    template <class U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* place) noexcept(std::is_nothrow_default_constructible<U>::value)
    {
        ::new (static_cast<void*>(place)) U;
    }
    template <class U, class... Args>
    void construct(U* place, Args&&... args)
    {
        ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
    }
};

// RGBA bytes of a texture, rows top to bottom.
using TextureBytes = std::vector<uint8_t, UnsetAllocator<uint8_t>>;

// `count` samples read from `samples` and written to `out`, on the calling
// thread.
void convertToTextureBytes(const float* samples, size_t count, uint8_t* out);

// The most threads a conversion uses: more than this rarely help a loop
// that memory bandwidth bounds.
constexpr unsigned kMaxTextureConversionThreads = 8;

// How many threads a conversion of `count` samples uses: one for small
// images (a thumbnail, an icon), where starting threads costs more than it
// saves; otherwise up to the machine's hardware threads, at most
// kMaxTextureConversionThreads.
unsigned textureConversionThreads(size_t count);

// The conversion on `threads` threads (taken as 1 to
// kMaxTextureConversionThreads, and no more than there are chunks), the
// calling thread one of them; returns when all are done. The samples go out in chunks to whichever thread is
// free, so a thread the busy machine holds back leaves its share to the
// others; a thread the system refuses to start leaves it the same way.
void convertToTextureBytesOnThreads(const float* samples, size_t count, uint8_t* out, unsigned threads);

// A texture's bytes, converted on textureConversionThreads(count) threads.
// Throws std::bad_alloc when memory runs out.
TextureBytes textureBytesOf(const float* samples, size_t count);
