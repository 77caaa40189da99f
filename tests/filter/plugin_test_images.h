// Photos for the tests of the plug-in's exported functions, written and read
// with FreeImage.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct FIBITMAP;

namespace plugin_test {

struct BitmapUnload {
    void operator()(FIBITMAP* bitmap) const;
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapUnload>;

// An image file as a 24-bit RGB bitmap (FreeImage's, rows from the bottom);
// null when FreeImage cannot read it.
Bitmap loadRgb(const std::string& path);

// Size of every photo of these tests: each new size builds the networks'
// OpenCL programs again.
constexpr int photoWidth = 64;
constexpr int photoHeight = 48;

// A width x height RGBA float photo (values 0.1 to 0.9, alpha 1): a bright
// oval on a darker, graded background.
std::vector<float> testPhotoRgba(int width = photoWidth, int height = photoHeight);

// The same photo as an 8-bit file of `format` (a FREE_IMAGE_FORMAT; PNG when
// not given), carrying `iccProfile` when one is given.
bool writeTestPhoto(const std::string& path, int width = photoWidth, int height = photoHeight, int format = -1,
                    const std::vector<unsigned char>& iccProfile = {});

struct LoadedImage {
    int width = 0;
    int height = 0;
};

// Size of an image file; 0 x 0 when FreeImage cannot read it.
LoadedImage imageFileSize(const std::string& path);

} // namespace plugin_test
