/*
 * Builds image files byte by byte: a PNG whose header declares a size its data never holds, and a
 * one-strip RGB TIFF with optional pixels and an optional unknown tag. Small writers append
 * integers in big-endian order for PNG and little-endian order for TIFF. Each PNG chunk is its
 * length, then its type and data, then a CRC of type and data. The TIFF puts its directory at
 * offset 8, then the three BitsPerSample values, then the strip, and the directory's offsets are
 * computed from that layout.
 */
#include "tests/support/crafted_images.h"

#include <vector>

namespace testing_support {
namespace {

// Puts the most significant byte first, so 0x01020304 becomes the bytes 01 02 03 04.
void putBigEndian32(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((value >> shift) & 0xFF);
}

// Only the low 16 bits of value are written, low byte first.
void putLittle16(std::string& out, uint32_t value)
{
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

void putLittle32(std::string& out, uint32_t value)
{
    putLittle16(out, value & 0xFFFF);
    putLittle16(out, value >> 16);
}

// Computes the reflected CRC-32 that the PNG standard uses for chunks. Here 0u - (crc & 1u) is all
// ones when the low bit is set and zero otherwise, so the polynomial is XORed in only on those
// bits.
uint32_t crc32(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= uint8_t(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

void putPngChunk(std::string& out, const std::string& type, const std::string& data)
{
    // The length counts the data alone, not the four type bytes.
    putBigEndian32(out, uint32_t(data.size()));
    // The CRC covers type and data but not the length.
    const std::string body = type + data;
    out += body;
    putBigEndian32(out, crc32(body));
}

} // namespace

std::string pngDeclaring(uint32_t width, uint32_t height)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putBigEndian32(header, width);
    putBigEndian32(header, height);
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter, no interlace
    putPngChunk(png, "IHDR", header);
    // A zlib stream of one empty stored block: no pixel data at all.
    putPngChunk(png, "IDAT", std::string("\x78\x01\x01\x00\x00\xff\xff\x00\x00\x00\x01", 11));
    putPngChunk(png, "IEND", "");
    return png;
}

std::string rgbTiff(uint32_t width, uint32_t height, bool withPixels, bool unknownTag)
{
    struct Entry {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const uint16_t kShort = 3, kLong = 4;
    // One extra 12-byte directory entry for the private tag.
    const uint32_t entries = unknownTag ? 11 : 10;
    const uint32_t directoryOffset = 8;
    // Adds the 2-byte entry count, 12 bytes per entry and the 4-byte next-directory offset. With
    // 10 entries that gives 8 + 2 + 120 + 4 = 134, and with 11 entries it gives 146.
    const uint32_t bitsOffset = directoryOffset + 2 + entries * 12 + 4;
    // The strip follows the three 2-byte BitsPerSample values.
    const uint32_t stripOffset = bitsOffset + 6;
    // Three bytes per pixel, so 4 × 2 pixels give 24 bytes.
    const uint32_t stripBytes = width * height * 3;
    std::vector<Entry> directory = {
        {256, kLong, 1, width},         // ImageWidth
        {257, kLong, 1, height},        // ImageLength
        {258, kShort, 3, bitsOffset},   // BitsPerSample 8, 8, 8
        {259, kShort, 1, 1},            // Compression: none
        {262, kShort, 1, 2},            // PhotometricInterpretation: RGB
        {273, kLong, 1, stripOffset},   // StripOffsets
        {277, kShort, 1, 3},            // SamplesPerPixel
        {278, kLong, 1, height},        // RowsPerStrip
        {279, kLong, 1, stripBytes},    // StripByteCounts
        {284, kShort, 1, 1},            // PlanarConfiguration: chunky
    };
    if (unknownTag)
        directory.push_back({65000, kShort, 1, 7});

    // The TIFF standard's little-endian byte-order mark and the magic number 42.
    std::string tiff("II*\0", 4);
    putLittle32(tiff, directoryOffset);
    putLittle16(tiff, entries);
    for (const Entry& entry : directory) {
        putLittle16(tiff, entry.tag);
        putLittle16(tiff, entry.type);
        putLittle32(tiff, entry.count);
        // A single SHORT sits in the first two bytes of the value field.
        if (entry.type == kShort && entry.count == 1) {
            putLittle16(tiff, entry.value);
            putLittle16(tiff, 0);
        } else {
            putLittle32(tiff, entry.value);
        }
    }
    putLittle32(tiff, 0); // no next directory
    // Writes the BitsPerSample array that the 258 entry points to at bitsOffset. It lands there
    // only because nothing else is written between the directory and this array.
    for (int channel = 0; channel < 3; ++channel)
        putLittle16(tiff, 8);
    // Without pixels, the file stops at stripOffset, though StripOffsets and StripByteCounts still
    // declare the whole strip.
    if (withPixels)
        tiff += std::string(stripBytes, '\x80');
    return tiff;
}

} // namespace testing_support
