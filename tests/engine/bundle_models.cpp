#include "tests/engine/bundle_models.h"

#include "AILayers/AILayers.h"
#include "engine/PhotoEngine.h"
#include "shell/bundle_resources.h"
#include "tools/model_writer/model_writer.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace engine_test {
namespace {

std::string resourcesFolder()
{
    std::string path = getExecPath();
    for (int i = 0; i < 2 && !path.empty(); ++i)
        path = path.substr(0, path.rfind('/'));
    return path.empty() ? path : path + "/Resources";
}

constexpr size_t kPadding = 1200;

} // namespace

BundleModel::BundleModel(const std::string& stem, const std::string& bytes)
{
    static std::atomic<int> counter{0};
    name_ = stem + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    const std::string folder = resourcesFolder();
    if (folder.empty())
        return;
    path_ = folder + "/" + name_ + ".cnn";
    if (FILE* file = std::fopen(path_.c_str(), "wb")) {
        written_ = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        written_ = std::fclose(file) == 0 && written_;
    }
}

BundleModel::~BundleModel()
{
    if (!path_.empty())
        std::remove(path_.c_str());
}

std::string linearRetouchModel(float r, float g, float b, float bias)
{
    model_writer::ModelWriter writer;
    const int in = writer.input(3);
    model_writer::Conv conv;
    conv.outputChannels = 1;
    conv.inputChannels = 3;
    conv.filterWidth = 1;
    conv.filterHeight = 1;
    conv.weights = std::vector<float>{r, g, b};
    conv.biases = std::vector<float>{bias};
    writer.outputs({writer.conv2d(in, conv)});
    writer.padding(kPadding);
    return writer.bytes();
}

std::string retouchModelWithChannels(int channels)
{
    model_writer::ModelWriter writer;
    const int in = writer.input(3);
    model_writer::Conv conv;
    conv.outputChannels = channels;
    conv.inputChannels = 3;
    conv.filterWidth = 1;
    conv.filterHeight = 1;
    writer.outputs({writer.conv2d(in, conv)});
    writer.padding(kPadding);
    return writer.bytes();
}

namespace {

// Global average pooling, then one dense output: weights . mean + bias.
std::string meanDenseModel(const std::vector<float>& weights, float bias)
{
    model_writer::ModelWriter writer;
    const int in = writer.input(3);
    const int mean = writer.unary("gavg", in);
    model_writer::Dense dense;
    dense.inputs = 3;
    dense.outputs = 1;
    dense.weights = weights;
    dense.biases = std::vector<float>{bias};
    writer.outputs({writer.dense(mean, dense)});
    writer.padding(kPadding);
    return writer.bytes();
}

} // namespace

std::string constantFaceSizeModel(float estimate)
{
    return meanDenseModel({0.0f, 0.0f, 0.0f}, estimate);
}

std::string meanRedFaceSizeModel()
{
    return meanDenseModel({1.0f, 0.0f, 0.0f}, 0.0f);
}

bool loadNetworks(PhotoEngine& engine, const std::string& retouch, const std::string& faceSize)
{
    engine.modelNames = {retouch, faceSize};
    engine.InitAILayers(ModelSystem::OpenCL);
    return engine.LoadModelSystem(ModelSystem::OpenCL) && engine.LoadModel(ModelSystem::OpenCL, false);
}

} // namespace engine_test
