/*
 * Rebuilds a JPEG's bytes with an ICC profile spliced in as APP2 markers. insertionPoint finds
 * where the markers go, and jpegWithIccProfile splits the profile into chunks of at most
 * kBytesPerMarker and copies the rest of the file after them.
 */
#include "engine/JpegIccMarkers.h"

#include <algorithm>

namespace {

constexpr unsigned char kMarkerStart = 0xFF;
constexpr unsigned char kStartOfImage = 0xD8;
constexpr unsigned char kApp0 = 0xE0, kApp1 = 0xE1, kApp2 = 0xE2;
constexpr char kIdentifier[] = "ICC_PROFILE"; // with its zero, 12 bytes
constexpr size_t kBytesPerMarker = 65519;      // 65535 less length, identifier, sequence and count

// Where the profile's markers go: past the start of image and every APP0 or
// APP1 segment that follows it, so JFIF stays first and Exif where viewers
// look for it.
size_t insertionPoint(const unsigned char* jpeg, size_t size)
{
    size_t at = 2;
    while (at + 4 <= size && jpeg[at] == kMarkerStart && (jpeg[at + 1] == kApp0 || jpeg[at + 1] == kApp1)) {
        const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        // A segment whose length is too short or runs past the end stops the walk, so the markers
        // go in front of it.
        if (length < 2 || length > size - at - 2)
            break;
        at += 2 + length;
    }
    return at;
}

} // namespace

std::vector<unsigned char> jpegWithIccProfile(const unsigned char* jpeg, size_t size,
                                              const std::vector<unsigned char>& profile)
{
    if (!jpeg || size < 2 || jpeg[0] != kMarkerStart || jpeg[1] != kStartOfImage ||
        profile.size() > kJpegIccProfileLimit)
        return {};
    // Rounds up without an extra marker: 65519 bytes give 1, 65520 give 2, and an empty profile
    // gives 0, so the input is returned unchanged.
    const size_t markers = (profile.size() + kBytesPerMarker - 1) / kBytesPerMarker;
    const size_t at = insertionPoint(jpeg, size);

    std::vector<unsigned char> out;
    // Each marker adds 18 bytes: 2 for FF E2, 2 for the length, 12 for the identifier, and 2 for
    // the sequence and count.
    out.reserve(size + profile.size() + markers * 18);
    out.insert(out.end(), jpeg, jpeg + at);
    for (size_t i = 0; i < markers; ++i) {
        const size_t offset = i * kBytesPerMarker;
        const size_t part = std::min(kBytesPerMarker, profile.size() - offset);
        // The length field counts its own two bytes but not the FF E2 before it.
        const size_t length = 2 + sizeof(kIdentifier) + 2 + part;
        out.push_back(kMarkerStart);
        out.push_back(kApp2);
        out.push_back(static_cast<unsigned char>(length >> 8));
        out.push_back(static_cast<unsigned char>(length & 0xFF));
        out.insert(out.end(), kIdentifier, kIdentifier + sizeof(kIdentifier));
        out.push_back(static_cast<unsigned char>(i + 1));
        out.push_back(static_cast<unsigned char>(markers));
        out.insert(out.end(), profile.begin() + std::ptrdiff_t(offset),
                   profile.begin() + std::ptrdiff_t(offset + part));
    }
    out.insert(out.end(), jpeg + at, jpeg + size);
    return out;
}
