// A photo file read the way the editor shows it, for the plug-in's window
// (showPluginWithImage takes RGBA floats).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PhotoPixels {
    uint32_t width = 0;
    uint32_t height = 0;
    // width x height pixels of red, green, blue and alpha, rows from the top.
    std::vector<float> rgba;
};

// Reads `path` with FreeImage; a JPEG is turned upright by its EXIF
// orientation, as the plug-in turns it when it processes the file. False,
// with the reason in `error`, when the file is not an image FreeImage reads
// or there is no memory for it.
bool readPhotoPixels(const std::string& path, PhotoPixels& pixels, std::string& error);
