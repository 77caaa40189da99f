#include "tests/filter/plugin_bundle.h"

#include "tests/support/test_models.h"
#include "tools/filter_host/plugin_entry.h"

#include <filesystem>

namespace filter_test {

PluginBundle::PluginBundle(const std::string& retouchModel)
{
    namespace fs = std::filesystem;
    const fs::path contents = fs::path(folder_.path()) / "Corvalle.plugin" / "Contents";
    std::error_code ec;
    fs::create_directories(contents / "Linux", ec);
    fs::create_directories(contents / "Resources", ec);
    plugin_ = (contents / "Linux" / "Corvalle.so").string();
    // A copy: the plug-in finds its bundle from its own real path, so a
    // symbolic link would lead back to the build's bundle, and the loader
    // takes a hard link for the library it may have loaded already.
    if (!fs::copy_file(CORVALLE_PLUGIN_PATH, plugin_, ec))
        error_ = "cannot copy the plug-in: " + ec.message();
    testing_support::writeFile((contents / "Resources" / "segmentationMirevo.cnn").string(), retouchModel);
    testing_support::writeFile((contents / "Resources" / "regression_facesize.cnn").string(),
                               test_models::constantFaceSizeModel(0.21f));
}

PluginEntryProc PluginBundle::entry(std::string& error) const
{
    if (!error_.empty()) {
        error = error_;
        return nullptr;
    }
    return filter_host::openFilterPlugin(plugin_, error);
}

std::string identityRetouchModel()
{
    return test_models::linearRetouchModel(0.0f, 0.0f, 0.0f, 0.0f);
}

std::string lighteningRetouchModel()
{
    return test_models::linearRetouchModel(0.0f, 0.0f, 0.0f, 0.2f);
}

std::string reddishRetouchModel()
{
    return test_models::linearRetouchModel(1.0f, -1.0f, 0.0f, 0.0f);
}

std::string oversizedRetouchModel()
{
    return test_models::wideRetouchModel(300);
}

} // namespace filter_test
