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

#include "NNInference/image_template.h"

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

// Allocates `destination` as (side / k, side / k, channels of `image`) and
// fills it with what imageDownscale gives for the side x side window of
// `image` at (x0, y0), its columns and rows clamped to the image (edge
// pixels repeat, as a tile filled from it), without making that window.
// The image has at least one pixel; a failed allocation leaves it empty.
void imageDownscaleClamped(const image_template<float>& image, int x0, int y0, int side, int k,
                           image_template<float>& destination, RowWorkers* workers = nullptr);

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

// The region of columns [x0, x0 + regionWidth) and rows [y0, y0 + regionHeight)
// of that same enlargement, and nothing else: row y0 + i of it goes to
// `region` + i * regionRowPitch (in floats). The region lies inside the
// destinationWidth x destinationHeight image.
void imageUpscaleBilinearRegion(const float* source, int sourceWidth, int sourceHeight, int destinationWidth,
                                int destinationHeight, int channels, int x0, int y0, int regionWidth,
                                int regionHeight, float* region, int64_t regionRowPitch, RowWorkers* workers = nullptr);

// Writes `copies` copies of one pixel of `samplesPerPixel` samples one after
// another: a quarter one by one, the rest by doubling block copies.
void repeatArray3(const float* pixel, uint64_t samplesPerPixel, float* destination, int copies);
