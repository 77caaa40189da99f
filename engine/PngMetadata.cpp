#include "engine/PngMetadata.h"

#include <lodepng.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The chunks before the image data hold the header and metadata; text can be
// long, but not this long.
constexpr size_t kMaxMetadataBytes = size_t(64) << 20;

uint32_t bigEndian(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

// The signature and every chunk up to the chunk of `type`, or nothing when
// the image data or the end comes first.
std::vector<unsigned char> chunksUpTo(FILE* file, const char* type)
{
    std::vector<unsigned char> bytes(sizeof(kSignature));
    if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::memcmp(bytes.data(), kSignature, sizeof(kSignature)) != 0)
        return {};
    for (;;) {
        unsigned char header[8];
        if (std::fread(header, 1, sizeof(header), file) != sizeof(header))
            return {};
        const uint32_t length = bigEndian(header);
        const bool wanted = std::memcmp(header + 4, type, 4) == 0;
        // bytes.size() never passes the limit, so the subtraction holds.
        if (std::memcmp(header + 4, "IDAT", 4) == 0 || std::memcmp(header + 4, "IEND", 4) == 0 ||
            size_t(length) + sizeof(header) + 4 > kMaxMetadataBytes - bytes.size())
            return {};
        const size_t at = bytes.size();
        bytes.resize(at + sizeof(header) + length + 4); // data and CRC
        std::memcpy(bytes.data() + at, header, sizeof(header));
        if (std::fread(bytes.data() + at + sizeof(header), 1, length + 4, file) != length + 4)
            return {};
        if (wanted)
            return bytes;
    }
}

// A 16- or 32-bit number of an EXIF block in its byte order.
uint32_t exifNumber(const unsigned char* at, int bytes, bool bigEndianOrder)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= uint32_t(at[bigEndianOrder ? i : bytes - 1 - i]) << (8 * (bytes - 1 - i));
    return value;
}

// The Orientation tag (0x0112, SHORT) of an EXIF block's first directory: a
// TIFF header ("II" or "MM", 42, the directory's offset), then the count of
// 12-byte entries (tag, type, count, value).
int exifOrientationOf(const unsigned char* exif, size_t size)
{
    if (size < 8 || (std::memcmp(exif, "II", 2) != 0 && std::memcmp(exif, "MM", 2) != 0))
        return 0;
    const bool big = exif[0] == 'M';
    if (exifNumber(exif + 2, 2, big) != 42)
        return 0;
    const uint64_t directory = exifNumber(exif + 4, 4, big);
    if (directory + 2 > size)
        return 0;
    const uint32_t entries = exifNumber(exif + directory, 2, big);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint64_t entry = directory + 2 + uint64_t(i) * 12;
        if (entry + 12 > size)
            return 0;
        const unsigned char* e = exif + entry;
        if (exifNumber(e, 2, big) == 0x0112 && exifNumber(e + 2, 2, big) == 3 && exifNumber(e + 4, 4, big) == 1) {
            const uint32_t value = exifNumber(e + 8, 2, big);
            return value >= 1 && value <= 8 ? int(value) : 0;
        }
    }
    return 0;
}

} // namespace

int pngExifOrientation(FILE* file)
{
    const std::vector<unsigned char> bytes = file ? chunksUpTo(file, "eXIf") : std::vector<unsigned char>();
    if (bytes.empty())
        return 0;
    // Every chunk was read whole, so the one found lies inside the bytes.
    const unsigned char* chunk =
        lodepng_chunk_find_const(bytes.data() + sizeof(kSignature), bytes.data() + bytes.size(), "eXIf");
    if (!chunk || lodepng_chunk_check_crc(chunk) != 0)
        return 0;
    return exifOrientationOf(lodepng_chunk_data_const(chunk), lodepng_chunk_length(chunk));
}

std::vector<unsigned char> pngIccProfile(FILE* file)
{
    const std::vector<unsigned char> bytes = file ? chunksUpTo(file, "iCCP") : std::vector<unsigned char>();
    if (bytes.empty())
        return {};
    lodepng::State state;
    unsigned width = 0, height = 0;
    if (lodepng_inspect(&width, &height, &state, bytes.data(), bytes.size()) != 0)
        return {};
    const unsigned char* end = bytes.data() + bytes.size();
    const unsigned char* chunk = lodepng_chunk_find_const(bytes.data() + sizeof(kSignature), end, "iCCP");
    if (!chunk || lodepng_inspect_chunk(&state, size_t(chunk - bytes.data()), bytes.data(), bytes.size()) != 0 ||
        !state.info_png.iccp_defined)
        return {};
    const unsigned char* profile = state.info_png.iccp_profile;
    return std::vector<unsigned char>(profile, profile + state.info_png.iccp_profile_size);
}
