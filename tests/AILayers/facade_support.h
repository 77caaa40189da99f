// Helpers of the facade tests: models from the model writer, facades that
// hold them, and photos whose every pixel is distinct.
#pragma once

#include "AILayers/AILayers.h"
#include "AILayers/owned_image.h"

#include <memory>
#include <string>

// inpu -> 1x1 convolution with identity weights: the output is the input,
// bit for bit.
std::string identityNetwork(int channels = 3);
// inpu -> 1x1 convolution 3 -> 1 (the mean of the channels): a cheap network
// with a one-channel output.
std::string meanNetwork();

// A facade on the OpenCL back-end with `bytes` loaded (kept by the fixture
// alongside, as callers must keep them). Fails the test when loading fails.
struct LoadedFacade {
    std::string bytes;
    std::unique_ptr<AILayers> facade;
    AILayers* operator->() const { return facade.get(); }
    AILayers& operator*() const { return *facade; }
};
LoadedFacade loadedFacade(const std::string& bytes, const char* name = "test");

// width x height x channels samples in 0..1, each pixel distinct and every
// sample exact in single precision.
OwnedImage<float> distinctPhoto(int width, int height, int channels = 3);

// A view of an owned image (for the view form of the tiled prediction).
inline image_template<float> view(const OwnedImage<float>& image) { return image.get(); }
