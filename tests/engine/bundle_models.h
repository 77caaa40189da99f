// Networks for engine tests, written by the project's model writer into the
// test bundle's Resources under names of their own, so the engine loads them
// from its bundle exactly as it loads the product's networks.
#pragma once

#include "tests/support/test_models.h"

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

// The small networks of the test support, under the names these tests use.
using test_models::constantFaceSizeModel;
using test_models::linearPrediction;
using test_models::linearRetouchModel;
using test_models::meanRedFaceSizeModel;
using test_models::retouchModelWithChannels;

// Names the engine's two networks and loads them as both hosts do:
// InitAILayers, LoadModelSystem and LoadModel. False when a step failed.
bool loadNetworks(PhotoEngine& engine, const std::string& retouch, const std::string& faceSize);

} // namespace engine_test
