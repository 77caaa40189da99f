// Resampling helpers of the tiled prediction: an integer-factor box shrink, a
// bilinear enlargement, a non-destructive shrink/enlarge pair that carries the
// detail lost by shrinking around the network, and the pixel repetition that
// pads a tile beyond the image's edge.
//
// All arithmetic is single precision in a fixed order: results are compared
// exactly, so this code is never built with fast-math or FMA contraction.
// The functions check no arguments: k >= 1, sizes >= 0, and destinations hold
// the samples that will be written (see each function).
//
// With `workers` the rows are split among them (RowWorkers); every sample is
// computed as without, so the results are the same to the bit.
#pragma once

#include "AILayers/image_template.h"

#include <cstdint>

class RowWorkers;

// Box shrink into samples that already exist. The destination's width and
// height say how many pixels are computed; the source's channel count is used
// for both records. Source rows and columns beyond the last whole block are
// ignored.
void imageDownscaleIntegral(const image_template<float>& source, image_template<float> destination, int k,
                            RowWorkers* workers = nullptr);

// Allocates `destination` as (width / k, height / k, channels) and box-shrinks
// into it; a failed allocation leaves it empty.
void imageDownscale(const image_template<float>& source, int k, image_template<float>& destination,
                    RowWorkers* workers = nullptr);

// Allocates and fills the shrunk image and the residual
// enlarge(shrink(source)) - source. When the shrunk record cannot be allocated
// both stay as they are (shrunk empty); when the residual cannot, the shrunk
// record is released again.
void imageNonDestructiveDownscale(const image_template<float>& source, int k, image_template<float>& shrunk,
                                  image_template<float>& residual, RowWorkers* workers = nullptr);

// enlarge(image) - residual on the channels both have: a new record owned by
// the caller, empty when it cannot be allocated. With the residual of the
// shrink this gives back the detail the shrink removed.
image_template<float> imageArrNonDestructiveUpsample(image_template<float> image, image_template<float> residual, int k,
                                                     RowWorkers* workers = nullptr);

// Bilinear enlargement of sw x sh pixels into dw x dh pixels of `channels`
// samples. Sampling positions are shifted by -0.25 source pixels for every
// factor; columns are clamped, while the first rows are extrapolated from
// rows 0 and 1.
void imageUpscaleBilinear(const float* source, float* destination, int sourceWidth, int sourceHeight,
                          int destinationWidth, int destinationHeight, int channels, RowWorkers* workers = nullptr);

// Writes `copies` copies of one pixel of `samplesPerPixel` samples one after
// another: a quarter one by one, the rest by doubling block copies.
void repeatArray3(const float* pixel, uint64_t samplesPerPixel, float* destination, int copies);
