#include "engine/WebpMetadata.h"

#include "engine/ExifOrientation.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// EXIF blocks are a few kilobytes; one claiming more is damaged or hostile.
constexpr uint32_t kMaxExifBytes = uint32_t(16) << 20;
constexpr unsigned char kJpegExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};

uint32_t littleEndian(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// The payload of the first "EXIF" chunk inside the RIFF container, or nothing.
// Chunks are a 4-byte tag and a little-endian size, their data padded to an
// even length; none may reach past the container's own stated size.
std::vector<unsigned char> exifChunk(FILE* file)
{
    unsigned char header[12];
    if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(header, 1, sizeof(header), file) != sizeof(header) ||
        std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WEBP", 4) != 0)
        return {};
    const uint64_t containerEnd = 8 + uint64_t(littleEndian(header + 4));
    uint64_t at = sizeof(header);
    unsigned char chunk[8];
    while (at + sizeof(chunk) <= containerEnd && std::fread(chunk, 1, sizeof(chunk), file) == sizeof(chunk)) {
        const uint32_t size = littleEndian(chunk + 4);
        const uint64_t padded = uint64_t(size) + (size & 1u);
        at += sizeof(chunk);
        if (padded > containerEnd - at)
            return {};
        if (std::memcmp(chunk, "EXIF", 4) == 0) {
            if (size > kMaxExifBytes)
                return {};
            std::vector<unsigned char> payload(size);
            return std::fread(payload.data(), 1, size, file) == size ? payload : std::vector<unsigned char>();
        }
        if (std::fseek(file, long(padded), SEEK_CUR) != 0)
            return {};
        at += padded;
    }
    return {};
}

} // namespace

int webpExifOrientation(FILE* file)
{
    const std::vector<unsigned char> exif = file ? exifChunk(file) : std::vector<unsigned char>();
    // Some writers (FreeImage among them) keep the JPEG segment's header.
    const bool jpegHeader = exif.size() >= sizeof(kJpegExifHeader) &&
                            std::memcmp(exif.data(), kJpegExifHeader, sizeof(kJpegExifHeader)) == 0;
    const size_t skip = jpegHeader ? sizeof(kJpegExifHeader) : 0;
    return exif.size() > skip ? exifBlockOrientation(exif.data() + skip, exif.size() - skip) : 0;
}
