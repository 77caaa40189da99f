// Steps of one tile shared by the float and the 8-bit tiled prediction. With
// `workers` the rows of the resampling are split among them; the results are
// the same to the bit.
#pragma once

#include "AILayers/owned_image.h"
#include "AILayers/tile_geometry.h"
#include "NNInference/image_template.h"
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

// Whether tile (column, row) of the photo is filled before its shrink: the
// network reads it at s = 1, and the shrink that keeps the residual (k < 0)
// reads it. A shrink by box means (k > 1) reads the photo itself.
inline bool tileIsFilled(const TileGeometry& g, int k)
{
    return g.factor == 1 || k < 0;
}

// For s >= 2, shrinkTile's results for tile (column, row) of `photo`: for
// k > 0 straight from the photo's clamped pixels (`tile` is not read), for
// k < 0 from `tile`, filled with that tile.
bool shrinkPhotoTile(const image_template<float>& photo, const TileGeometry& g, int column, int row, int k,
                     const image_template<float>& tile, OwnedImage<float>& shrunk, OwnedImage<float>& residual,
                     RowWorkers* workers = nullptr);

// The network's output back at tile size: enlarged by s, minus the residual
// (empty for k > 0). Empty when it cannot be allocated.
void enlargeTileOutput(float* output, int window, int channels, const image_template<float>& residual, int s,
                       OwnedImage<float>& enlarged, RowWorkers* workers = nullptr);

// The same samples that enlargeTileOutput and then copyTileCore put into
// `output` for tile (column, row) of `g`, computed for the tile's core only
// and written straight into `output`: no tile-sized buffer, and no work for
// the margins that the copy would drop. `output` is allocated with
// `channels` channels.
void enlargeTileCore(const float* networkOutput, int channels, const image_template<float>& residual,
                     const TileGeometry& g, int column, int row, image_template<float>& output,
                     RowWorkers* workers = nullptr);

// "" when the back-end returned a window x window output of `channels`
// channels; else the text of the failure. The core copy reads a whole window
// of output, so a network that changes the size must be refused.
std::string outputSizeError(const image_sizes& returned, int window, int channels);
