// Thumbnails of the image list: their size rule and the decoding of a file
// into the RGBA floats of a thumbnail texture.
#pragma once

#include <memory>
#include <string>

// A thumbnail is never wider than this, so a panorama strip makes no texture
// beyond what every OpenGL 3 driver takes (at least 1024; most 16384).
constexpr int kMaxThumbnailWidth = 1600;

struct ThumbnailSize {
    int width = 0;
    int height = 0;
};

// The thumbnail of a width x height image: when it is higher than 200 px,
// scaled by s = 200 / height (single precision, sides truncated: 4000 x 3000
// gives 266 x 200); otherwise its own size. Then, when wider than
// kMaxThumbnailWidth, scaled down to that width with the aspect kept. No side
// below 1 px.
ThumbnailSize thumbnailSizeFor(int width, int height);

enum class ThumbnailResult {
    Made,
    Unreadable, // not a regular file, unknown or unsupported format, or the
                // file cannot be decoded
    NoPixels,   // decoded to nothing (or could not be scaled or converted)
    NoMemory,   // too large to decode here, or the thumbnail's floats could
                // not be allocated
};

struct ThumbnailPixels {
    ThumbnailResult result = ThumbnailResult::Unreadable;
    ThumbnailSize size;
    // size.width x size.height RGBA floats, rows from the top, and one spare
    // zeroed pixel; null unless Made.
    std::unique_ptr<float[]> rgba;
};

// Reads the file (a regular file only; format from its signature, else its
// name; JPEGs turned upright; the libraries' warnings kept off the console)
// and scales it to thumbnailSizeFor with Catmull-Rom.
ThumbnailPixels decodeThumbnail(const std::string& path);
