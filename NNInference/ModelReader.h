// The byte source of the model reader: typed little-endian reads from a
// model file, with every size check of the reader in one place. Layers ask
// it for the values of their parameter block and never parse bytes.
//
// Scalars past the end of the stream leave the caller's value as it was (the
// layer constructor's default) and mark the reader as run past its end; the
// model reader looks at that mark only before each record. Arrays are
// stricter: a count that is negative, does not fit the layer's 32-bit field
// or asks for more bytes than the stream has left is refused with a
// ModelFormatError, so a corrupt count never allocates or reads beyond the
// file.
#pragma once

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

// A model file that cannot be read as it stands; what() names the cause.
class ModelFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ModelReader {
public:
    explicit ModelReader(std::istream& stream);

    // The version of the file being read (0 without the magic word); each
    // read keeps its own, so files can be read on several threads at once.
    int version() const { return version_; }
    void setVersion(int version) { version_ = version; }

    // Each returns false, leaving `value` unchanged, when the stream cannot
    // supply all four bytes. Floats (here and in readFloats) must be finite:
    // the kernels are built for finite math only, and one NaN weight would
    // turn a whole photo black.
    bool readI32(int32_t& value);
    bool readU32(uint32_t& value);
    bool readF32(float& value);
    // Four characters in reading order (see fourCC).
    bool readCode(uint32_t& code);
    // Reads a value into the first field and a second into the same field,
    // where the format stores a value twice and the second one holds.
    bool readI32Twice(int32_t& value);

    // Replaces `values` with `count` floats of the file.
    void readFloats(std::vector<float>& values, int64_t count);

    // A count computed from the file's fields, checked to fit a 32-bit
    // field: `what` names it in the refusal.
    static int32_t checkedCount(int64_t count, const char* what);
    static int64_t checkedProduct(std::initializer_list<int64_t> factors, const char* what);

    // True when `count` items of `itemBytes` each can still be in the
    // stream (always, for a stream of unknown length).
    bool canHold(int64_t count, size_t itemBytes) const;

    // True once a read ran past the end of the stream.
    bool pastEnd() const { return pastEnd_; }
    // Bytes between the read position and the end (the stream's own count
    // when it cannot seek: then arrays are read in chunks).
    bool knowsSize() const { return knowsSize_; }
    uint64_t bytesLeft() const;

private:
    bool readBytes(char* destination, size_t count);

    std::istream& stream_;
    int version_ = 0;
    bool pastEnd_ = false;
    bool knowsSize_ = false;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
};
