/*
 * Test helpers around the runtime: captureMessages sends the runtime's error callback into a list
 * guarded by a mutex, and sentMessages exposes that list. The debug-log helpers read the process's
 * ailayers.log, the model builders write small networks through ModelWriter, and the sample
 * helpers make inputs and the outputs expected from them. captureMessages must run before the code
 * under test, or that code's messages are not kept.
 */
#include "tests/NNInference/runtime_test_support.h"

#include "NNInference/nn_error_log.h"
#include "tests/support/test_support.h"
#include "tools/model_writer/model_writer.h"
#include "utils/debug_log.h"

#include <mutex>

namespace runtime_testing {

namespace {

std::mutex sentMutex;
// keep fills this from whichever thread sends a message, and sentMutex guards both those appends
// and the clearing in captureMessages.
std::vector<std::string> sent;

void keep(std::string text)
{
    std::lock_guard<std::mutex> lock(sentMutex);
    sent.push_back(std::move(text));
}

} // namespace

void captureMessages()
{
    {
        std::lock_guard<std::mutex> lock(sentMutex);
        sent.clear();
    }
    // The list is emptied before the callback is installed, so messages from an earlier capture do
    // not carry into this one.
    errorCallback.store(&keep);
    oclErrorLog.clear();
}

const std::vector<std::string>& sentMessages()
{
    // The vector is returned by reference, so the caller also sees messages that keep appends
    // later.
    return sent;
}

std::string debugLogText()
{
    return testing_support::readFile(tempLogPath("ailayers.log"));
}

bool debugLogHasEntry(const std::string& text)
{
    // Each entry is "<date> <time> " + text + "\n\n".
    return debugLogText().find(" " + text + "\n\n") != std::string::npos;
}

std::string reluModel()
{
    model_writer::ModelWriter w(5);
    const int in = w.input(3);
    const int relu = w.unary("relu", in);
    w.outputs({relu});
    return w.bytes();
}

std::string unconnectedModel()
{
    model_writer::ModelWriter w(5);
    w.input(3);
    w.record("relu", {});
    return w.bytes();
}

std::string sumModel()
{
    model_writer::ModelWriter w(5);
    w.inputCount(2);
    const int a = w.input(3);
    const int b = w.input(3);
    w.outputs({w.binary("add", a, b)});
    return w.bytes();
}

std::string meansModel()
{
    model_writer::ModelWriter w(5);
    w.inputCount(3);
    const int a = w.input(3);
    const int b = w.input(3);
    const int c = w.input(3);
    w.outputs({w.concat({w.unary("gavg", a), w.unary("gavg", b), w.unary("gavg", c)})});
    return w.bytes();
}

} // namespace runtime_testing

namespace runtime_testing {

std::vector<float> rampImage(int width, int height, int channels)
{
    std::vector<float> values(size_t(width) * height * channels);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(int(i * 37 % 101) - 50) / 50.0f;
    return values;
}

std::vector<float> relu(std::vector<float> values)
{
    for (float& v : values)
        v = v > 0.0f ? v : 0.0f;
    return values;
}

std::vector<double> meansModelOutput(const std::vector<float>& first, const std::vector<float>& second,
                                     const std::vector<float>& third)
{
    std::vector<double> all;
    for (const std::vector<float>* input : {&first, &second, &third}) {
        std::vector<double> means(3, 0.0);
        for (size_t i = 0; i < input->size(); ++i)
            means[i % 3] += (*input)[i];
        for (double& mean : means)
            all.push_back(mean / double(input->size() / 3));
    }
    return all;
}

image_template<float> imageView(const std::vector<float>& samples, int width, int height, int channels)
{
    image_template<float> image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    // The image points at the vector's storage without a copy, so samples must outlive it and must
    // not be resized while the image is in use.
    image.data = const_cast<float*>(samples.data());
    return image;
}

} // namespace runtime_testing
