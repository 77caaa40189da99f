// The networks of the plug-in bundle, written from the format's own layers,
// and a heavier reference network for benchmarks. The build writes the
// bundle's files from these, and the tests use the same definitions.
#pragma once

#include "tools/model_writer/model_writer.h"

#include <cstdint>

namespace model_writer {

// The colour rule both bundle networks share: a skin likelihood near 1 on
// skin of any common tone, lit or shaded, and near 0 on hair, brows, eyes,
// lips, teeth, clothes and backgrounds of other colours. It is the product of
// four gates, each sigmoid(slope * feature - offset) of a 1x1 convolution of
// RGB:
//   warm        feature 2R - G - B   (grey, white, blue and green have
//                                    little; warm grey walls some)
//   not red     feature R - G        (lips, red and orange cloth)
//   not dark    feature Y            (hair, brows, pupils, deep shadow)
//   not yellow  feature R - 2G + B   (blond hair, wood, greenish tones)
// Each gate is steep, so their product stays near 1 inside skin and falls
// off only at its colour's edge.
struct SkinColourRule {
    float warmSlope = 40.0f, warmOffset = 8.0f;          // 2R - G - B above 0.2
    float notRedSlope = -60.0f, notRedOffset = -16.2f;   // R - G below 0.27
    float notDarkSlope = 50.0f, notDarkOffset = 11.5f;   // Y above 0.23
    float notYellowSlope = 80.0f, notYellowOffset = -3.2f; // R - 2G + B above -0.04
};

// "segmentationMirevo": a hand-designed dodge-and-burn network. One signed
// value per pixel, positive lightens (the soft-light blend applies it). All
// of it runs on the window halved by 2 x 2 means; only the last step
// enlarges the result back:
//   skin    = the colour rule on the half-size colour, lightly blurred
//   Y       = luminance, fine = plain IIR blur of Y (keeps pores out of
//             the correction)
//   a, b    = the same wide blur of fine x skin and of skin: a cascade of
//             3 x 3 binomial convolutions with dilations 1, 2, 4, ... (a
//             finite, shift-invariant kernel), so the surroundings of a
//             pixel are its skin only, never hair, eyes or background
//   d       = a - fine x b = b x (mean of the skin around - fine): positive
//             on spots darker than the skin around them
//   g+, g-  = gains that turn d into the prediction that undoes it through
//             the soft-light blend at strength 1 (brighter skin needs more
//             to lighten): 1x1 convolutions of ReLU hinges of fine
//   p       = amplitude x sigmoid(4 share (g+ relu(d) - g- relu(-d)) /
//             amplitude) - amplitude / 2: about share x the full correction
//             for blotches, softly limited for anything larger
//   calm    = sigmoid(-calmSlope (|d| - calmContrast)): a difference far
//             above a blotch's is the face's own shape (eye sockets, the
//             jaw's shadow, a feature's edge), which stays
//   rim     = sigmoid(rimSlope (b - rimShare)): near the edge of skin the
//             mean around sees one side only
//   output  = upsample(p x calm x rim x skin x skin): the squared gate keeps
//             the correction off the edges of skin
// |output| <= amplitude / 2.
struct RetouchParameters {
    // The colour the gate reads: the half-size RGB blurred with this radius
    // and edge threshold.
    float gateRadius = 2.0f;
    float gateThreshold = 0.1f;
    SkinColourRule skin;
    // IIR radius (half-size pixels) of the fine luminance.
    float fineRadius = 3.0f;
    // Number of dilated 3 x 3 binomial steps of the wide blur (dilations 1,
    // 2, 4, ...): a triangle of half-width 2^steps half-size pixels.
    int wideSteps = 5;
    // Gains g = base + slope1 relu(fine - knee1) + slope2 relu(fine - knee2).
    float knee1 = 0.55f, knee2 = 0.78f;
    float lightenBase = 2.5f, lightenSlope1 = 9.0f, lightenSlope2 = 14.0f;
    float darkenBase = 2.2f, darkenSlope1 = 3.0f, darkenSlope2 = 8.0f;
    float share = 1.6f;
    float amplitude = 0.25f;
    float calmContrast = 0.07f, calmSlope = 60.0f;
    // Near the edge of skin the mean around sees skin on one side only, and
    // the face's own darkening toward its outline is not a blotch:
    // sigmoid(rimSlope (b - rimShare)) fades the correction out there.
    float rimShare = 0.8f, rimSlope = 15.0f;
};

ModelWriter retouchNetwork(const RetouchParameters& parameters = RetouchParameters());
// The largest |value| the retouch network can return.
float retouchBound(const RetouchParameters& parameters = RetouchParameters());

// "regression_facesize": 256 x 256 x 3 in; its first output value is the
// face-size estimate. It measures the share s of the photo that is skin (the
// colour rule above on 3 x 3 means taken with stride 2, then global average
// pooling) and maps it, piecewise linearly through two dense layers, onto the
// portrait classes: s above closeUpShare gives more than 0.25 (close-up),
// above halfLengthShare more than 0.14 (half-length), a little more than
// noSkinShare more than 0.001 (full-length), and up to noSkinShare (the
// gates' tails on a photo without skin) 0, "no face".
struct FaceSizeParameters {
    SkinColourRule skin;
    float noSkinShare = 0.002f;
    float halfLengthShare = 0.032f;
    float closeUpShare = 0.14f;
};

ModelWriter faceSizeNetwork(const FaceSizeParameters& parameters = FaceSizeParameters());

// A small U-Net-like stack of 3x3 convolutions (32 and 64 channels, one
// level down and up) with a 1-channel output: the heavy reference of the
// benchmarks. Its multiply-adds per window x window input are
// referenceNetworkFlops(window) / 2.
ModelWriter referenceNetwork();
uint64_t referenceNetworkFlops(int window);

} // namespace model_writer
