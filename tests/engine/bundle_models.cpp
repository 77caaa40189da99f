/*
 * Writes test networks as ".cnn" files into Resources, two folders above the executable, and loads
 * them into an engine. Each BundleModel writes its file in the constructor and deletes it in the
 * destructor. loadNetworks then names the two networks and runs InitAILayers, LoadModelSystem and
 * LoadModel in that order.
 */
#include "tests/engine/bundle_models.h"

#include "AILayers/AILayers.h"
#include "engine/PhotoEngine.h"
#include "platform/bundle_resources.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace engine_test {
namespace {

std::string resourcesFolder()
{
    std::string path = getExecPath();
    // Drops two trailing components: "/x/Contents/MacOS/t" becomes "/x/Contents", so the result is
    // "/x/Contents/Resources".
    for (int i = 0; i < 2 && !path.empty(); ++i)
        path = path.substr(0, path.rfind('/'));
    return path.empty() ? path : path + "/Resources";
}

} // namespace

BundleModel::BundleModel(const std::string& stem, const std::string& bytes)
{
    static std::atomic<int> counter{0};
    // The process id plus a counter shared by every instance keeps names distinct across objects
    // and across parallel test processes.
    name_ = stem + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    const std::string folder = resourcesFolder();
    // With no folder, path_ stays empty, so written_ stays false and the destructor removes
    // nothing.
    if (folder.empty())
        return;
    path_ = folder + "/" + name_ + ".cnn";
    if (FILE* file = std::fopen(path_.c_str(), "wb")) {
        written_ = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // True only if the whole buffer was written and the close also succeeded.
        written_ = std::fclose(file) == 0 && written_;
    }
}

BundleModel::~BundleModel()
{
    if (!path_.empty())
        std::remove(path_.c_str());
}

bool loadNetworks(PhotoEngine& engine, const std::string& retouch, const std::string& faceSize)
{
    engine.modelNames = {retouch, faceSize};
    engine.InitAILayers(ModelSystem::OpenCL);
    // LoadModel runs only after LoadModelSystem succeeds.
    return engine.LoadModelSystem(ModelSystem::OpenCL) && engine.LoadModel(ModelSystem::OpenCL, false);
}

} // namespace engine_test
