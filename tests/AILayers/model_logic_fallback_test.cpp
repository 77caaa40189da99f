// The back-end's choice of device and its fall-back along the device list, on
// PoCL with two devices. PoCL reads its environment at the first OpenCL
// call, so each setting runs in a forked child of its own and the test
// process itself never calls OpenCL.
#include "AILayers/ModelLogicOpenCL.h"

#include "NNInference/cl_info.h"
#include "NNInference/nn_error_log.h"
#include "tests/NNInference/child_check.h"
#include "tests/NNInference/runtime_test_support.h"
#include "tests/support/test_support.h"
#include "tools/model_writer/model_writer.h"
#include "utils/debug_log.h"
#include "utils/settings_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

using namespace runtime_testing;
using testing_support::runInChild;
using testing_support::ScopedEnv;

namespace {

// Side of the small square test images; it also shows in the debug entry " ModelLogicOpenCL
// RunModel 16".
constexpr unsigned kSide = 16;

// The runtime's name of list position `index` ("vendor - device").
std::string listedDeviceName(int index)
{
    // A separate NNInference is used only to read the runtime's device list.
    NNInference probe;
    std::vector<DEVICES> list;
    probe.getOpenCLDeviceList(list, 0);
    // A negative index converts to a huge size_t, so it also gives an empty name.
    if (size_t(index) >= list.size())
        return {};
    return deviceNameText(clDeviceInfoText(list[size_t(index)].deviceId, CL_DEVICE_VENDOR), list[size_t(index)]);
}

bool loadFromTemporaryBytes(ModelLogicOpenCL& logic, const std::string& model)
{
    // The model is copied into a heap buffer freed on return, so a later reload on another device
    // cannot use the caller's bytes.
    auto bytes = std::make_unique<char[]>(model.size());
    std::copy(model.begin(), model.end(), bytes.get());
    return logic.initModel(bytes.get(), unsigned(model.size()), "", "");
}

// Three doublings of width and height: a large input gives an output too
// large for a device with little memory.
std::string enlargingModel()
{
    model_writer::ModelWriter w(5);
    // Each ups2 step doubles width and height, as the last test's output width of 16 x 8 shows.
    int layer = w.input(3);
    for (int i = 0; i < 3; ++i)
        layer = w.unary("ups2", layer);
    w.outputs({layer});
    return w.bytes();
}

} // namespace

// An index that names no device (past the list, or below 0 from a damaged
// setting) takes the first one; any other is kept.
TEST(ModelLogicDevices, ConstructionClampsOnlyAnIndexOutsideTheList)
{
    // PoCL gets one basic and one pthread device, so the list has positions 0 and 1.
    ScopedEnv devices("POCL_DEVICES", "basic pthread");
    const int result = runInChild([] {
        struct Case {
            int index;
            int stored;
            bool ready;
        };
        // Indices 2, 7 and -1 name no device and are stored as 0; index 1 is kept. Each case ends
        // with a runtime initialised on the stored device.
        for (const Case c : {Case{2, 0, true}, Case{7, 0, true}, Case{1, 1, true}, Case{-1, 0, true}}) {
            // The index is printed so a failing child shows which case it was on.
            std::fprintf(stderr, "index %d\n", c.index);
            ModelLogicOpenCL logic(c.index, "testModel");
            CHILD_CHECK(logic.deviceIndex == c.stored);
            CHILD_CHECK(logic.inference.initialized == c.ready);
            if (c.ready)
                CHILD_CHECK(logic.inference.deviceName == listedDeviceName(c.stored));
        }
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST(ModelLogicDevices, FailedDeviceHandsOverToTheNextOne)
{
    ScopedEnv devices("POCL_DEVICES", "basic pthread");
    const int result = runInChild([] {
        // Logging is turned on inside the child so the debug log records the hand-over.
        setToReg("AIlayers", "logging", "1");
        const std::vector<float> image = rampImage(kSide, kSide, 3);
        // Device 0 fails once at sizing and once at prediction; both stages must end on device 1
        // with the right output.
        for (InjectedDeviceFailure stage : {InjectedDeviceFailure::sizing, InjectedDeviceFailure::prediction}) {
            std::fprintf(stderr, "stage %d\n", int(stage));
            modelLogicErrorMessage.take();
            // No header written last, so the first device's header shows.
            oclErrorLog.setPendingHeader("");
            NNreportError("");
            oclErrorLog.clear();
            ModelLogicOpenCL logic(0, "testModel");
            // The caller's bytes are gone before the reload on device 1.
            CHILD_CHECK(loadFromTemporaryBytes(logic, reluModel()));
            const std::string first = logic.inference.deviceName;
            CHILD_CHECK(first == listedDeviceName(0));

            // The injection is reset right after the call so later runs in the child are
            // unaffected.
            injectDeviceFailureForTests(0, stage);
            int channels = -1;
            // The call still succeeds: the model is loaded on device 1 and the prediction runs
            // there.
            const float* output = logic.runModel(image.data(), kSide, kSide, 3, &channels);
            injectDeviceFailureForTests(-1, InjectedDeviceFailure::none);
            CHILD_CHECK(output != nullptr);
            CHILD_CHECK(channels == 3);
            // The ReLU model's output must equal the host ReLU of the ramp exactly.
            CHILD_CHECK(std::vector<float>(output, output + image.size()) == relu(image));
            CHILD_CHECK(logic.deviceIndex == 1);
            CHILD_CHECK(logic.inference.deviceName == listedDeviceName(1));

            const std::string text = logic.getErrorText();
            std::fprintf(stderr, "%s\n", text.c_str());
            const size_t injected = text.find("Injected failure of device 0 for testing");
            // The injected message must precede the failed device's " - Failed." line and the
            // switch notice.
            const size_t failed = text.find("\n" + first + " - Failed.\nSwitched to : ");
            CHILD_CHECK(injected != std::string::npos && failed != std::string::npos && injected < failed);
            // The failed device's header comes first.
            CHILD_CHECK(text.find("testModel " + first + "\n") < injected);

            // The debug log tells the same story, in order.
            const std::string log = debugLogText();
            // Each entry is searched from where the previous one was found, so the entries must
            // appear in this order.
            size_t at = 0;
            const char* const lines[] = {" ModelLogicOpenCL RunModel 16",
                                         " ModelLogicOpenCL RunModel Switching to next device",
                                         " initModelNextDevice 1", " Going to try again",
                                         " inference predict returned 1"};
            for (const char* line : lines) {
                at = log.find(std::string(line) + "\n\n", at);
                CHILD_CHECK(at != std::string::npos);
            }
            // The log file is removed so the next stage reads only its own entries.
            std::remove(tempLogPath("ailayers.log").c_str());
        }
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST(ModelLogicDevices, TwoAndThreeInputPredictionsFallBackAlike)
{
    ScopedEnv devices("POCL_DEVICES", "basic pthread");
    const int result = runInChild([] {
        setToReg("AIlayers", "logging", "1");
        const std::vector<float> first = rampImage(kSide, kSide, 3);
        const std::vector<float> second = relu(first);
        // The third input has half the side of the others, so the three-input model gets mixed
        // sizes on both devices.
        const std::vector<float> third = rampImage(kSide / 2, kSide / 2, 3);

        struct Slot {
            const char* name;
            std::string model;
            std::function<const float*(ModelLogicOpenCL&, int*)> run;
            std::function<bool(const float*)> right;
            const char* debugLine;
        };
        // Each slot pairs a model with its call, a check of the output and the debug entry the
        // call writes.
        const Slot slots[] = {
            {"two inputs", sumModel(),
             [&](ModelLogicOpenCL& logic, int* channels) {
                 return logic.runModel2Inputs(first.data(), second.data(), kSide, kSide, 3, channels);
             },
             [&](const float* out) {
                 // The sum model's output must equal the element-wise sum exactly.
                 for (size_t i = 0; i < first.size(); ++i)
                     if (out[i] != first[i] + second[i])
                         return false;
                 return true;
             },
             " ModelLogicOpenCL RunModel2Inputs 16"},
            {"three inputs", meansModel(),
             [&](ModelLogicOpenCL& logic, int* channels) {
                 return logic.runModel3Inputs(imageView(first, kSide, kSide, 3), imageView(second, kSide, kSide, 3),
                                              imageView(third, kSide / 2, kSide / 2, 3), channels);
             },
             [&](const float* out) {
                 const std::vector<double> want = meansModelOutput(first, second, third);
                 for (size_t c = 0; c < want.size(); ++c)
                     if (std::fabs(out[c] - want[c]) > 1e-5)
                         return false;
                 return true;
             },
             " ModelLogicOpenCL RunModel3Inputs (16, 16, 3)"},
        };
        for (const Slot& slot : slots) {
            for (InjectedDeviceFailure stage : {InjectedDeviceFailure::sizing, InjectedDeviceFailure::prediction}) {
                std::fprintf(stderr, "%s, stage %d\n", slot.name, int(stage));
                // The log file is removed before each run so debugLogHasEntry sees only this run's
                // entries.
                std::remove(tempLogPath("ailayers.log").c_str());
                modelLogicErrorMessage.take();
                oclErrorLog.clear();
                ModelLogicOpenCL logic(0, "testModel");
                CHILD_CHECK(loadFromTemporaryBytes(logic, slot.model));
                const std::string failing = logic.inference.deviceName;

                injectDeviceFailureForTests(0, stage);
                int channels = -1;
                const float* output = slot.run(logic, &channels);
                injectDeviceFailureForTests(-1, InjectedDeviceFailure::none);
                CHILD_CHECK(output != nullptr);
                CHILD_CHECK(slot.right(output));
                // The reported channel count is the last layer's output channel count.
                CHILD_CHECK(channels == logic.inference.model.layers.back()->outputChannels);
                CHILD_CHECK(logic.deviceIndex == 1);
                CHILD_CHECK(logic.inference.deviceName == listedDeviceName(1));
                const std::string text = logic.getErrorText();
                std::fprintf(stderr, "%s\n", text.c_str());
                CHILD_CHECK(text.find("Injected failure of device 0 for testing") != std::string::npos);
                CHILD_CHECK(text.find("\n" + failing + " - Failed.\nSwitched to : ") != std::string::npos);
                CHILD_CHECK(debugLogHasEntry(slot.debugLine));
                CHILD_CHECK(debugLogHasEntry(" initModelNextDevice 1"));

                // On the new device the next call needs no further move.
                CHILD_CHECK(slot.run(logic, &channels) != nullptr);
                CHILD_CHECK(logic.deviceIndex == 1);
                CHILD_CHECK(logic.getErrorText().find("Switched to") == std::string::npos);
            }
        }
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST(ModelLogicDevices, SecondDeviceOfTheSameNameNeedsNoNewHeader)
{
    // Both listed devices are pthread ones with one name; after the switch the error log must hold
    // no pending header.
    ScopedEnv devices("POCL_DEVICES", "pthread pthread");
    const int result = runInChild([] {
        const std::vector<float> image = rampImage(kSide, kSide, 3);
        ModelLogicOpenCL logic(0, "testModel");
        CHILD_CHECK(loadFromTemporaryBytes(logic, reluModel()));
        injectDeviceFailureForTests(0, InjectedDeviceFailure::sizing);
        int channels = -1;
        CHILD_CHECK(logic.runModel(image.data(), kSide, kSide, 3, &channels) != nullptr);
        CHILD_CHECK(logic.deviceIndex == 1);
        CHILD_CHECK(oclErrorLog.pendingHeader().empty());
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST(ModelLogicDevices, EveryDeviceFailingEndsTheListAndTheNextCallStartsAgain)
{
    ScopedEnv devices("POCL_DEVICES", "basic pthread");
    // The memory limit, which the comment below takes as 1 GB, makes the large output fail on both
    // devices.
    ScopedEnv memory("POCL_MEMORY_LIMIT", "1");
    const int result = runInChild([] {
        modelLogicErrorMessage.take();
        oclErrorLog.clear();
        ModelLogicOpenCL logic(0, "testModel");
        CHILD_CHECK(loadFromTemporaryBytes(logic, enlargingModel()));

        // 2048² pixels enlarged 8 times each way do not fit 1 GB.
        constexpr unsigned kLarge = 2048;
        // 2048 x 2048 x 3 input floats become 16384 x 16384 x 3 after three doublings: 805306368
        // floats, 3 GiB at 4 bytes each.
        const std::vector<float> large(size_t(kLarge) * kLarge * 3, 0.5f);
        int channels = -1;
        CHILD_CHECK(logic.runModel(large.data(), kLarge, kLarge, 3, &channels) == nullptr);
        // After every device has failed, the back-end holds index -1 and no initialised runtime.
        CHILD_CHECK(logic.deviceIndex == -1);
        CHILD_CHECK(!logic.inference.initialized);
        const std::string text = logic.getErrorText();
        std::fprintf(stderr, "%s\n", text.c_str());
        CHILD_CHECK(text.find(listedDeviceName(0) + " - Failed.\nSwitched to : ") != std::string::npos);
        CHILD_CHECK(text.find(listedDeviceName(1) + " - Failed.\n") != std::string::npos);
        // The final line names the model and the number of devices tried, 2.
        CHILD_CHECK(text.find("All devices failed for testModel: 2\n") != std::string::npos);

        // A size that fits: the next call starts again at position 0.
        const std::vector<float> image = rampImage(kSide, kSide, 3);
        // The failed state does not last: a small input starts again at position 0 and succeeds.
        const float* output = logic.runModel(image.data(), kSide, kSide, 3, &channels);
        CHILD_CHECK(output != nullptr);
        CHILD_CHECK(logic.deviceIndex == 0);
        // 16 pixels doubled three times give an output width of 128.
        CHILD_CHECK(logic.getLastOutputSize().width == int(kSide) * 8);
        return 0;
    });
    EXPECT_EQ(result, 0);
}
