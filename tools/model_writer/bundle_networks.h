// The networks of the plug-in bundle, written from the format's own layers,
// and a heavier reference network for benchmarks. The build writes the
// bundle's files from these, and the tests use the same definitions.
#pragma once

#include "tools/model_writer/model_writer.h"

#include <cstdint>

namespace model_writer {

// "segmentationMirevo": a hand-designed dodge-and-burn network. One signed
// value per pixel, positive lightens (the soft-light blend applies it):
//   Y       = 1x1 convolution of RGB (0.299, 0.587, 0.114)
//   d       = IIRB(Y, largeRadius) - IIRB(Y, smallRadius), both edge-limited
//             by `threshold`: a band-pass, positive on spots darker than
//             their surroundings
//   p       = amplitude * sigmoid(gain * d) - amplitude / 2 + lift
//   skin    = product of four colour gates (sigmoid of 1x1 convolutions of
//             a lightly blurred RGB): warm (R - B), not hair (R - 2G + B),
//             not saturated (R - G), not dark (Y)
//   calm    = sigmoid of the spread local contrast: low near strong edges
//   output  = p * upsample(skin * calm), the gates made at half size
// |output| <= amplitude / 2 + lift.
struct RetouchParameters {
    float smallRadius = 3.0f;
    float largeRadius = 12.0f;
    float threshold = 0.025f;
    float gain = 100.0f;
    float amplitude = 0.14f;
    float lift = 0.006f;
    // The gates are computed on the window halved (2x2 means) and enlarged
    // back; radii below are in pixels of that half-size image.
    // The colour the gates read: RGB blurred with this radius and threshold.
    float gateRadius = 2.0f;
    float gateThreshold = 0.1f;
    // Each gate is sigmoid(slope * feature - offset).
    float warmSlope = 40.0f, warmOffset = 5.2f;         // feature R - B
    float notHairSlope = 80.0f, notHairOffset = -4.0f;  // feature R - 2G + B
    float unsaturatedSlope = -30.0f, unsaturatedOffset = -8.4f; // feature R - G
    float brightSlope = 25.0f, brightOffset = 7.5f;     // feature Y
    // Edge gate: local contrast |Y - blur(Y)| (plain blur of edgeRadius, at
    // full size), halved and spread by a plain blur of edgeSpread, then
    // sigmoid(slope * it - offset) with a negative slope, so the area around
    // strong edges (eyes, lips, the face's outline) stays put.
    float edgeRadius = 4.0f;
    float edgeSpread = 6.0f;
    float edgeSlope = -150.0f, edgeOffset = -3.0f;
};

ModelWriter retouchNetwork(const RetouchParameters& parameters = RetouchParameters());
// The largest |value| the retouch network can return.
float retouchBound(const RetouchParameters& parameters = RetouchParameters());

// "regression_facesize": 256 x 256 x 3 in; its first output value is the
// face-size estimate, in (0.14, 0.25] (a half-length portrait) for every
// input in 0..1: a strided 3x3 convolution with ReLU, global average
// pooling and a dense layer with small weights around a fixed bias.
ModelWriter faceSizeNetwork();

// A small U-Net-like stack of 3x3 convolutions (32 and 64 channels, one
// level down and up) with a 1-channel output: the heavy reference of the
// benchmarks. Its multiply-adds per window x window input are
// referenceNetworkFlops(window) / 2.
ModelWriter referenceNetwork();
uint64_t referenceNetworkFlops(int window);

} // namespace model_writer
