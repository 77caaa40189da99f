/*
 * Builds tiny networks with the model writer, loads them into a facade on the OpenCL back-end, and
 * fills float photos with distinct pixels. identityNetwork and meanNetwork each write one input
 * feeding a single 1x1 convolution that is the only output. loadedFacade keeps a copy of the bytes
 * in the returned struct and loads from that copy. distinctPhoto writes interleaved samples row by
 * row.
 */
#include "tests/AILayers/facade_support.h"

#include "tools/model_writer/model_writer.h"

#include <gtest/gtest.h>

std::string identityNetwork(int channels)
{
    model_writer::ModelWriter w(5);
    model_writer::Conv conv;
    conv.inputChannels = conv.outputChannels = channels;
    conv.filterWidth = conv.filterHeight = 1;
    // Only the diagonal of the channels x channels matrix is 1: for 3 channels that is indices 0,
    // 4 and 8.
    std::vector<float> weights(size_t(channels * channels), 0.0f);
    for (int c = 0; c < channels; ++c)
        weights[size_t(c * channels + c)] = 1.0f;
    conv.weights = weights;
    conv.biases = std::vector<float>(size_t(channels), 0.0f);
    w.outputs({w.conv2d(w.input(channels), conv)});
    return w.bytes();
}

std::string meanNetwork()
{
    model_writer::ModelWriter w(5);
    model_writer::Conv conv;
    conv.outputChannels = 1;
    conv.filterWidth = conv.filterHeight = 1;
    // The one output channel weighs the three input channels 0.25, 0.5 and 0.25.
    conv.weights = std::vector<float>{0.25f, 0.5f, 0.25f};
    conv.biases = std::vector<float>{0.0f};
    w.outputs({w.conv2d(w.input(3), conv)});
    return w.bytes();
}

LoadedFacade loadedFacade(const std::string& bytes, const char* name)
{
    LoadedFacade loaded;
    loaded.bytes = bytes;
    loaded.facade = std::make_unique<AILayers>(0, name, ModelSystem::OpenCL);
    char buildText[1000];
    loaded.facade->initializeAILayers("Corvalle Mirevo", buildText);
    EXPECT_TRUE(loaded.facade->loadModel(loaded.bytes.data(), unsigned(loaded.bytes.size()), "", ""))
        << loaded.facade->getErrorText(2048);
    return loaded;
}

OwnedImage<float> distinctPhoto(int width, int height, int channels)
{
    OwnedImage<float> photo;
    EXPECT_TRUE(photo.get().allocate(width, height, channels));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* pixel = photo.data() + (int64_t(y) * width + x) * channels;
            // x and y are divided by a power of two so they stay exact; channels past the third
            // repeat the pattern, so channel 3 gets values[0].
            const float values[] = {float(x) / 4096.0f, float(y) / 4096.0f, float((x * 31 + y * 17) % 101) / 128.0f};
            for (int c = 0; c < channels; ++c)
                pixel[c] = values[c % 3];
        }
    return photo;
}
