#include "AILayers/tile_steps.h"

#include "AILayers/resampling.h"

image_template<float> viewOf(float* data, int width, int height, int channels)
{
    image_template<float> view;
    view.width = width;
    view.height = height;
    view.channels = channels;
    view.data = data;
    return view;
}

bool shrinkTile(const image_template<float>& tile, int k, int s, OwnedImage<float>& shrunk,
                OwnedImage<float>& residual, RowWorkers* workers)
{
    if (k > 0)
        imageDownscale(tile, s, shrunk.get(), workers);
    else
        imageNonDestructiveDownscale(tile, s, shrunk.get(), residual.get(), workers);
    return !shrunk.empty();
}

void enlargeTileOutput(float* output, int window, int channels, const image_template<float>& residual, int s,
                       OwnedImage<float>& enlarged, RowWorkers* workers)
{
    enlarged.adopt(imageArrNonDestructiveUpsample(viewOf(output, window, window, channels), residual, s, workers));
}

std::string outputSizeError(const image_sizes& returned, int window, int channels)
{
    if (returned.width == window && returned.height == window && returned.channels == channels)
        return std::string();
    return "\nModel returned an output of " + std::to_string(returned.width) + "x" + std::to_string(returned.height) +
           "x" + std::to_string(returned.channels) + " for an input of " + std::to_string(window) + "x" +
           std::to_string(window) + "\n";
}
