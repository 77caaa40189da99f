// Synthetic portraits whose truth is known, for judging the bundle's
// networks: a face with hair, eyes, brows, lips and teeth over clothes and a
// textured background, framed as a close-up, a half-length or a full-length
// portrait. Skin carries large-scale shading, optional low-frequency
// luminance blotches (sized relative to the face's width) and, like the rest
// of the photo, fine grain under about 3 pixels.
//
// Beside the photo the generator keeps what a measurement needs: the region
// of every pixel, the blotch it added and the luminance of the shading.
#pragma once

#include <cstdint>
#include <vector>

namespace synthetic {

enum class PortraitClass { CloseUp = 1, HalfLength = 2, FullLength = 3 };

enum Region : uint8_t { Background, Clothes, Hair, Skin, Eye, Brow, Lips, Teeth, RegionCount };
const char* regionName(Region region);

struct PortraitSpec {
    PortraitClass kind = PortraitClass::HalfLength;
    int longSide = 3000; // portrait orientation, width : height = 2 : 3
    unsigned seed = 1;
    // Blotch standard deviation over skin in levels of 255 (0: none), and
    // the blotches' own size: their Gaussian sigma over the face's width.
    float blotchLevels = 5.0f;
    float blotchScale = 0.02f;
    float grainLevels = 3.0f; // standard deviation of the fine grain
};

struct Portrait {
    int width = 0, height = 0;
    float faceWidth = 0;              // pixels
    std::vector<float> rgb;           // width x height x 3, in 0..1
    std::vector<uint8_t> region;      // width x height
    std::vector<float> blotch;        // luminance added on skin
    std::vector<float> shading;       // luminance the large-scale shading adds on skin
};

Portrait makePortrait(const PortraitSpec& spec);

// Low-frequency luminance blotches on the pixels of `mask`: Gaussian spots
// of both signs and of about `sigma` pixels, with a standard deviation of
// `levels` (of 255) and a mean of 0 over the mask; 0 elsewhere.
std::vector<float> blotchField(const std::vector<uint8_t>& mask, int width, int height, float sigma, float levels,
                               unsigned seed);

// Luminance 0.299 R + 0.587 G + 0.114 B of RGB pixels.
std::vector<float> luminance(const float* rgb, int64_t pixels);

// The photo's skin by a fixed colour rule on its 5 x 5 means (warm, neither
// red nor yellow, neither dark nor white), shrunk by `erode` pixels so that
// borders do not count.
std::vector<uint8_t> skinFromColour(const float* rgb, int width, int height, int erode = 4);

// Slope of the least-squares line of y on x over the pixels of `mask`.
double slope(const std::vector<float>& y, const std::vector<float>& x, const std::vector<uint8_t>& mask);

// Share of an added blotch that a retouch removed: the slope of the
// luminance correction (after - before) on the negated blotch over `mask`.
double removedShare(const float* before, const float* after, const std::vector<float>& blotch,
                    const std::vector<uint8_t>& mask);

// The photo reduced (box means) or enlarged (bilinear) to width x height.
std::vector<float> resampled(const float* rgb, int width, int height, int toWidth, int toHeight);

} // namespace synthetic
