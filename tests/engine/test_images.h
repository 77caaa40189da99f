// Image files written by the tests themselves with FreeImage, and small
// photo buffers in the form the hosts hand over.
#pragma once

#include <string>
#include <vector>

namespace engine_test {

// The marker pattern of the written files: the top-left pixel is red, every
// other pixel green, so a file read upside down or mirrored shows at once.
enum class FileKind {
    Png8,        // 24-bit PNG
    Png16,       // 48-bit PNG
    PngRgba,     // 32-bit PNG, the marker half transparent
    Tiff8,       // 24-bit TIFF
    Bmp8,        // 24-bit BMP
};

// Writes a width x height file of that kind; false when FreeImage cannot.
bool writeMarkerImage(const std::string& path, FileKind kind, int width, int height);

// A 24-bit image whose left half is red and right half blue, as a JPEG that
// carries EXIF orientation 6 (the camera was turned: show it rotated 90
// degrees clockwise).
bool writeRotatedJpeg(const std::string& path, int width, int height);

// A 24-bit file of `format` (a FREE_IMAGE_FORMAT) carrying `profile` as its
// ICC profile.
bool writeImageWithProfile(const std::string& path, int format, const std::vector<unsigned char>& profile);

// An EXIF block that holds only the Orientation tag, in either byte order.
std::vector<unsigned char> exifOrientationBlock(int orientation, bool bigEndian = false);

// The JPEG file `jpeg` with an APP1 "Exif" segment holding `exif` after its
// start marker.
std::string withExifSegment(const std::string& jpeg, const std::vector<unsigned char>& exif);

// The PNG file `png` with an eXIf chunk holding `exif` after its header chunk.
std::string withExifChunk(const std::string& png, const std::vector<unsigned char>& exif);

// The PNG file `png` with an iCCP chunk holding `profile` as it is, sound or
// not, after its header chunk: libpng writes none it would refuse.
std::string withIccpChunk(const std::string& png, const std::vector<unsigned char>& profile);

// The simple WebP file `webp` (one image chunk) of width x height in the
// extended layout, with an EXIF chunk holding `exif` after the image.
std::string withWebpExifChunk(const std::string& webp, const std::vector<unsigned char>& exif, int width, int height);

// A new[] buffer of width x height RGB floats plus one spare pixel, value
// (x + y * width) / pixel count in every channel, as the hosts allocate it.
float* newGradientPhoto(int width, int height);

// A new[] copy of `rgb` (a photo's RGB floats) with a spare pixel of zeros
// after it, as the hosts allocate it.
float* newHostPhoto(const std::vector<float>& rgb);

// The same, with values between 0.1 and 0.9 repeating every 89 samples,
// shifted by `seed` samples (two photos of unlike content).
float* newPatternPhoto(int width, int height, int seed = 0);

} // namespace engine_test
