// Small networks for tests, written by the project's model writer. Each is
// padded past the engine's 1000-byte minimum for a bundle's model file.
#pragma once

#include <string>

namespace test_models {

// A retouch network of one 1 x 1 convolution: per pixel
// prediction = red x r + green x g + blue x b + bias. With every value 0 it
// changes nothing: the soft-light blend of a zero prediction gives the photo
// back bit for bit.
std::string linearRetouchModel(float r, float g, float b, float bias);

// A network of one 1 x 1 convolution with `channels` outputs of generated
// weights: the wrong output shape for a retouch network when not 1.
std::string retouchModelWithChannels(int channels);

// A retouch network of two 1 x 1 convolutions of generated weights, through
// `channels` channels: each layer's buffer holds 1024 x 1024 x `channels`
// floats for one tile.
std::string wideRetouchModel(int channels);

// A face-size network (256 x 256 x 3 in) whose first output is `estimate`
// whatever the photo: the global mean times zero weights plus the bias.
std::string constantFaceSizeModel(float estimate);

// A face-size network whose first output is the mean red of its 256 x 256
// input: the global mean times the weights (1, 0, 0). What it answers shows
// what the engine fed it.
std::string meanRedFaceSizeModel();

// The expected prediction of linearRetouchModel for one RGB pixel, in the
// convolution's order of operations.
inline float linearPrediction(const float* rgb, float r, float g, float b, float bias)
{
    return bias + rgb[0] * r + rgb[1] * g + rgb[2] * b;
}

} // namespace test_models
