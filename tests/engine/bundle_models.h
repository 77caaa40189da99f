// Networks for engine tests, written by the project's model writer into the
// test bundle's Resources under names of their own, so the engine loads them
// from its bundle exactly as it loads the product's networks.
#pragma once

#include <string>

class PhotoEngine;

namespace engine_test {

// A model file in the test bundle's Resources ("<name>.cnn"), removed again
// when the object goes. Names are unique per process and object.
class BundleModel {
public:
    BundleModel(const std::string& stem, const std::string& bytes);
    ~BundleModel();
    BundleModel(const BundleModel&) = delete;
    BundleModel& operator=(const BundleModel&) = delete;

    // The resource name to put into the engine's modelNames.
    const std::string& name() const { return name_; }
    bool written() const { return written_; }

private:
    std::string name_;
    std::string path_;
    bool written_ = false;
};

// A retouch network of one 1 x 1 convolution: per pixel
// prediction = red x r + green x g + blue x b + bias. Padded past the
// engine's 1000-byte minimum.
std::string linearRetouchModel(float r, float g, float b, float bias);

// A network of one 1 x 1 convolution with `channels` outputs of generated
// weights: the wrong output shape for a retouch network when not 1.
std::string retouchModelWithChannels(int channels);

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

// Names the engine's two networks and loads them as both hosts do:
// InitAILayers, LoadModelSystem and LoadModel. False when a step failed.
bool loadNetworks(PhotoEngine& engine, const std::string& retouch, const std::string& faceSize);

} // namespace engine_test
