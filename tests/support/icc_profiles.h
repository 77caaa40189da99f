// ICC profiles for tests that check a profile travels from a photo into the
// files saved from it, or, malformed, stays behind.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

// Little CMS's built-in sRGB profile as bytes.
std::vector<unsigned char> srgbProfileBytes();
// The same profile under another description (its name as tools show it).
std::vector<unsigned char> srgbProfileBytesDescribedAs(const std::string& description);
// A grey profile (gamma 2.2), as a grey photo may carry.
std::vector<unsigned char> greyProfileBytes();

// The sRGB profile grown to `size` bytes by zeros after its tags, its header
// giving the new length: a sound profile of any size from its own up.
std::vector<unsigned char> srgbProfileBytesOfSize(size_t size);

// Ways a profile in a photo can be malformed; Little CMS opens all but the
// last.
enum class IccDamage {
    Padded,           // bytes after the length its header gives
    Truncated,        // cut in half, its header giving the whole length
    IntentNine,       // a rendering intent past the four there are
    DeviceLinkClass,  // of a class that describes no photo
    AbstractClass,
    NamedColourClass,
    RgbConnection,    // a connection space other than XYZ or Lab
    TagPastTheEnd,    // a tag that starts beyond the last byte
    TooShort,         // less than a header and a tag count
    IlluminantOffD50, // sound, but libpng will not store it
};
// The sRGB profile damaged that way.
std::vector<unsigned char> damagedSrgbProfileBytes(IccDamage damage);

} // namespace testing_support
