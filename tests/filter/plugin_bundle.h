// A plug-in bundle of a test's own: the built Corvalle.so in a temporary
// <folder>/Corvalle.plugin/Contents/Linux/, with networks of the test's
// choice in Contents/Resources under the product's names, so the filter
// entry loads them exactly as it loads the product's.
#pragma once

#include "filter/host/filter_record.h"
#include "tests/support/test_support.h"

#include <string>

namespace filter_test {

class PluginBundle {
public:
    // `retouchModel` becomes segmentationMirevo.cnn; the face-size network
    // answers a half-length portrait for every photo.
    explicit PluginBundle(const std::string& retouchModel);

    // The bundle's PluginMain; null, with the reason in `error`, when the
    // bundle could not be made or loaded.
    PluginEntryProc entry(std::string& error) const;
    const std::string& pluginPath() const { return plugin_; }

private:
    testing_support::TempDir folder_;
    std::string plugin_;
    std::string error_;
};

// A retouch network that changes nothing: its prediction is 0 everywhere.
std::string identityRetouchModel();
// A retouch network that lightens every pixel (prediction 0.2).
std::string lighteningRetouchModel();
// A retouch network that acts on reddish pixels alone, as on skin: its
// prediction is red - green, so exactly 0 on every grey pixel.
std::string reddishRetouchModel();
// A retouch network with a 300-channel layer: 1.2 GB per 1024 x 1024 tile,
// which no device can hold under PoCL's memory limit of 1 GB
// (POCL_MEMORY_LIMIT=1), so its prediction fails for real.
std::string oversizedRetouchModel();

} // namespace filter_test
