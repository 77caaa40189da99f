// Steps of one tile shared by the float and the 8-bit tiled prediction. With
// `workers` the rows of the resampling are split among them; the results are
// the same to the bit.
#pragma once

#include "AILayers/image_template.h"
#include "AILayers/owned_image.h"
#include "NNInference/nn_types.h"

#include <string>

class RowWorkers;

// A record around samples somebody else owns; never released.
image_template<float> viewOf(float* data, int width, int height, int channels);

// The network's input for a tile when s >= 2: the tile shrunk by s (box mean),
// and for k < 0 also the residual that the enlargement subtracts to restore
// the detail the shrink removed. False when the shrunk tile cannot be
// allocated.
bool shrinkTile(const image_template<float>& tile, int k, int s, OwnedImage<float>& shrunk,
                OwnedImage<float>& residual, RowWorkers* workers = nullptr);

// The network's output back at tile size: enlarged by s, minus the residual
// (empty for k > 0). Empty when it cannot be allocated.
void enlargeTileOutput(float* output, int window, int channels, const image_template<float>& residual, int s,
                       OwnedImage<float>& enlarged, RowWorkers* workers = nullptr);

// "" when the back-end returned a window x window output of `channels`
// channels; else the text of the failure. The core copy reads a whole window
// of output, so a network that changes the size must be refused.
std::string outputSizeError(const image_sizes& returned, int window, int channels);
