// Image files written byte by byte, for what an image library will not write:
// headers that declare sizes the data does not hold, tags no reader knows.
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

// A PNG of a few hundred bytes whose header declares width x height 8-bit RGB
// pixels; its image data holds almost nothing.
std::string pngDeclaring(uint32_t width, uint32_t height);

// An uncompressed 8-bit RGB TIFF (little-endian, one strip). With
// `withPixels` the strip holds width x height grey pixels; without, the file
// ends after its directory though the header declares the strip. With
// `unknownTag` the directory carries a private tag (65000) that readers do
// not know and warn about.
std::string rgbTiff(uint32_t width, uint32_t height, bool withPixels, bool unknownTag);

} // namespace testing_support
