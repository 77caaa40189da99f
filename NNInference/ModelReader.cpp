/*
 * Reads little-endian integers, floats and float arrays from a model stream, counting its own
 * position against a length measured once at construction. Scalar reads report a short read by
 * returning false and setting the past-end mark, while array and count checks throw
 * ModelFormatError. Every float, single or in an array, is refused when it is NaN or infinite. The
 * length checks in canHold, bytesLeft and readFloats apply only when the constructor could seek to
 * the end; otherwise arrays are read in chunks.
 */
#include "NNInference/ModelReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

std::string notFiniteName(float value)
{
    return std::isnan(value) ? "NaN" : "Infinity";
}

} // namespace

ModelReader::ModelReader(std::istream& stream) : stream_(stream)
{
    // The length is measured from the current position, so a stream handed over part-way counts
    // only the bytes that follow.
    const std::istream::pos_type start = stream_.tellg();
    if (start != std::istream::pos_type(-1) && stream_.seekg(0, std::ios::end)) {
        const std::istream::pos_type end = stream_.tellg();
        if (end != std::istream::pos_type(-1) && end >= start) {
            size_ = uint64_t(end - start);
            knowsSize_ = true;
        }
    }
    // clear() resets any fail bit that a failed seek or tellg set, so the reads that follow still
    // work; the seek back then restores the starting position.
    stream_.clear();
    if (start != std::istream::pos_type(-1))
        stream_.seekg(start);
}

uint64_t ModelReader::bytesLeft() const
{
    // This gives 0 when the length is unknown, and never wraps below zero if the position passes
    // the measured size.
    return knowsSize_ && size_ > position_ ? size_ - position_ : 0;
}

bool ModelReader::canHold(int64_t count, size_t itemBytes) const
{
    if (count < 0)
        return false;
    // Dividing the bytes left, rather than multiplying the count, cannot overflow. For example,
    // 100 bytes left with 4-byte items allows up to 25.
    return !knowsSize_ || uint64_t(count) <= bytesLeft() / itemBytes;
}

bool ModelReader::readBytes(char* destination, size_t count)
{
    stream_.read(destination, std::streamsize(count));
    const size_t got = size_t(stream_.gcount());
    // The position advances by the bytes actually read, including on a short read.
    position_ += got;
    if (got != count) {
        pastEnd_ = true;
        return false;
    }
    return true;
}

bool ModelReader::readU32(uint32_t& value)
{
    unsigned char bytes[4];
    if (!readBytes(reinterpret_cast<char*>(bytes), 4))
        return false;
    // The value is assembled least significant byte first, so it is the same on any host byte
    // order. For example, bytes 01 00 00 00 give 1.
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

bool ModelReader::readI32(int32_t& value)
{
    uint32_t bits = 0;
    if (!readU32(bits))
        return false;
    value = int32_t(bits);
    return true;
}

bool ModelReader::readF32(float& value)
{
    uint32_t bits = 0;
    if (!readU32(bits))
        return false;
    float read = 0.0f;
    // memcpy carries the bit pattern into the float without an aliasing cast.
    std::memcpy(&read, &bits, sizeof read);
    // A non-finite value throws rather than returning false, so it is refused even in the middle
    // of a record.
    if (!std::isfinite(read))
        throw ModelFormatError(notFiniteName(read) + " parameter");
    value = read;
    return true;
}

bool ModelReader::readCode(uint32_t& code)
{
    return readU32(code);
}

bool ModelReader::readI32Twice(int32_t& value)
{
    readI32(value);
    return readI32(value);
}

int32_t ModelReader::checkedCount(int64_t count, const char* what)
{
    // For example, 2147483648 is refused as "Oversized", and -1 as "Negative".
    if (count < 0)
        throw ModelFormatError(std::string("Negative ") + what + ": " + std::to_string(count));
    if (count > std::numeric_limits<int32_t>::max())
        throw ModelFormatError(std::string("Oversized ") + what + ": " + std::to_string(count));
    return int32_t(count);
}

int64_t ModelReader::checkedProduct(std::initializer_list<int64_t> factors, const char* what)
{
    int64_t product = 1;
    for (int64_t factor : factors) {
        if (factor < 0)
            throw ModelFormatError(std::string("Negative size in ") + what + ": " + std::to_string(factor));
        // Each step checks both 64-bit overflow and the int32 limit. For example, factors 65536
        // and 65536 reach 2^32 and throw, even when a later factor is 0.
        if (__builtin_mul_overflow(product, factor, &product) || product > std::numeric_limits<int32_t>::max())
            throw ModelFormatError(std::string("Oversized ") + what);
    }
    return product;
}

void ModelReader::readFloats(std::vector<float>& values, int64_t count)
{
    // Limiting the count to int32 keeps the byte count at most about 8 GiB, so the multiplication
    // and the size_t casts below cannot wrap.
    checkedCount(count, "array length");
    const uint64_t bytes = uint64_t(count) * sizeof(float);
    // This check comes before `values` is cleared, so a refused array leaves the caller's vector
    // as it was.
    if (knowsSize_ && bytes > bytesLeft())
        throw ModelFormatError("Array of " + std::to_string(count) + " floats is longer than the " +
                               std::to_string(bytesLeft()) + " bytes left in the model file");
    values.clear();
    // A stream of unknown length is read in chunks, so a count the file
    // cannot back never allocates more than one chunk beyond the file.
    const size_t chunk = knowsSize_ ? size_t(count) : size_t(1) << 20;
    size_t done = 0;
    while (done < size_t(count)) {
        const size_t n = std::min(chunk, size_t(count) - done);
        // The vector grows one chunk at a time, so storage follows the bytes actually present.
        values.resize(done + n);
        if (!readBytes(reinterpret_cast<char*>(values.data() + done), n * sizeof(float)))
            throw ModelFormatError("Array of " + std::to_string(count) + " floats ends with the model file");
        done += n;
    }
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    for (float& value : values) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        bits = __builtin_bswap32(bits);
        std::memcpy(&value, &bits, 4);
    }
#endif
    // Only the first non-finite value is reported, with its index in the array.
    const auto notFinite = std::find_if(values.begin(), values.end(), [](float v) { return !std::isfinite(v); });
    if (notFinite != values.end())
        throw ModelFormatError(notFiniteName(*notFinite) + " at " + std::to_string(notFinite - values.begin()) +
                               " of an array of " + std::to_string(count) + " floats");
}
