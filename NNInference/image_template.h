// image_template: the image record of the whole system: width, height,
// channels and interleaved samples, row after row from the top.
//
// Ownership contract: the record is a plain view with no destructor. Copies
// share `data`. Whoever allocated the samples releases them (`release()` or
// array delete) and zeroes the sizes; a record wrapped around somebody else's
// samples is never released. Samples handed across an interface this way stay
// arrays allocated with new[] (one spare pixel included) because they change
// owner.
#pragma once

#include <cstdint>
#include <limits>
#include <new>
#include <string>

template <typename T>
class image_template {
public:
    int width = 0;
    int height = 0;
    int channels = 0;
    T* data = nullptr;

    // Releases the old samples, then reserves (width*height + 1)*channels
    // samples (one spare pixel), uninitialised. Sizes are computed in 64 bits;
    // a request that cannot be met leaves the record empty and returns false.
    bool allocate(int w, int h, int c)
    {
        delete[] data;
        data = nullptr;
        width = height = channels = 0;

        if (w < 0 || h < 0 || c < 0)
            return false;
        int64_t count = 0;
        if (__builtin_mul_overflow(int64_t(w), int64_t(h), &count) ||
            __builtin_mul_overflow(count, int64_t(c), &count) ||
            __builtin_add_overflow(count, int64_t(c), &count))
            return false;
        const uint64_t maxCount = std::numeric_limits<size_t>::max() / sizeof(T);
        if (uint64_t(count) > maxCount)
            return false;
        data = new (std::nothrow) T[size_t(count)];
        if (!data)
            return false;
        width = w;
        height = h;
        channels = c;
        return true;
    }

    // Keeps the samples when the sizes are unchanged; otherwise allocate().
    bool realloc(int w, int h, int c)
    {
        if (data && w == width && h == height && c == channels)
            return true;
        return allocate(w, h, c);
    }

    // Releases owned samples and empties the record.
    void release()
    {
        delete[] data;
        data = nullptr;
        width = height = channels = 0;
    }

    // Number of samples of the image (without the spare pixel), in 64 bits.
    int64_t sampleCount() const { return int64_t(width) * height * channels; }
    int64_t pixelCount() const { return int64_t(width) * height; }
    bool empty() const { return data == nullptr; }

    // "(width, height, channels)", for log lines.
    std::string shape() const
    {
        return "(" + std::to_string(width) + ", " + std::to_string(height) + ", " + std::to_string(channels) + ")";
    }
};
