/*
 * Reads an ICC profile's big-endian header and tag table in place and returns the first structural
 * flaw as a phrase; it also finds a profile's true length inside padded bytes. No tag data is ever
 * read.
 */
#include "engine/IccProfileCheck.h"

#include <cstdint>

namespace {

constexpr size_t kHeaderSize = 128;
constexpr size_t kTagEntrySize = 12;

uint32_t bigEndian32(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

bool isSignature(const unsigned char* bytes, const char (&signature)[5])
{
    return bytes[0] == signature[0] && bytes[1] == signature[1] && bytes[2] == signature[2] &&
           bytes[3] == signature[3];
}

} // namespace

std::string iccProfileFlaw(const unsigned char* profile, size_t size)
{
    // The 128-byte header plus the 4-byte tag count is the least that can be checked; a null
    // pointer counts as too short.
    if (!profile || size < kHeaderSize + 4)
        return "too short for a profile's header and tag count";
    const uint32_t declared = bigEndian32(profile);
    if (declared != size)
        return "its header gives " + std::to_string(declared) + " bytes";
    // From version 4 on a profile's length is a multiple of 4.
    if (profile[8] >= 4 && size % 4 != 0)
        return "a version 4 profile whose length is not a multiple of 4";
    const uint32_t intent = bigEndian32(profile + 64);
    if (intent > 3)
        return "rendering intent " + std::to_string(intent) + " is none of the four";
    const unsigned char* profileClass = profile + 12;
    if (isSignature(profileClass, "link") || isSignature(profileClass, "abst") || isSignature(profileClass, "nmcl"))
        return "a device link, abstract or named colour profile describes no photo";
    const unsigned char* connectionSpace = profile + 20;
    if (!isSignature(connectionSpace, "XYZ ") && !isSignature(connectionSpace, "Lab "))
        return "its connection space is neither XYZ nor Lab";
    const uint32_t tagCount = bigEndian32(profile + kHeaderSize);
    // Subtracting before dividing keeps this bound free of overflow: 200 bytes leave room for (200
    // - 128 - 4) / 12 = 5 entries at most.
    if (tagCount > (size - kHeaderSize - 4) / kTagEntrySize)
        return "its tag table runs past its end";
    for (uint32_t tag = 0; tag < tagCount; ++tag) {
        const unsigned char* entry = profile + kHeaderSize + 4 + size_t(tag) * kTagEntrySize;
        const uint32_t offset = bigEndian32(entry + 4);
        const uint32_t length = bigEndian32(entry + 8);
        // Comparing length with size - offset only once offset <= size avoids wrapping offset +
        // length in 32 bits.
        if (offset > size || length > size - offset)
            return "a tag lies outside it";
    }
    return {};
}

size_t iccProfileLength(const unsigned char* profile, size_t size)
{
    if (!profile || size < kHeaderSize + 4)
        return size;
    const uint32_t declared = bigEndian32(profile);
    // A declared length is trusted only from 132 up to one below size: 600 in 640 bytes gives 600,
    // while a declared 640 or 100 gives 640.
    return declared >= kHeaderSize + 4 && declared < size ? declared : size;
}
