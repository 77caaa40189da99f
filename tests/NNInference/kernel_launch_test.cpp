// Launch geometry and the retries with smaller work-groups, through the
// launch hook: each attempt is recorded and answered with a scripted status,
// as a device that refuses a launch would answer it.
#include "tests/NNInference/launch_recorder.h"

#include "NNInference/NNImage.h"
#include "NNInference/NNLayer.h"
#include "NNInference/nn_error_log.h"
#include "tests/support/test_support.h"
#include "utils/debug_log.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Sizes = std::array<size_t, 3>;

// Copies the first three global sizes into an array so that gtest can compare and print them as
// one value.
Sizes globalOf(const KernelLaunch& launch)
{
    return {launch.global[0], launch.global[1], launch.global[2]};
}

Sizes localOf(const KernelLaunch& launch)
{
    return {launch.local[0], launch.local[1], launch.local[2]};
}

class KernelLaunchTest : public ::testing::Test {
protected:
    // Leaves the shared error log with no pending header and no text, so each test's checks of
    // oclErrorLog.text() see only its own messages.
    void SetUp() override
    {
        oclErrorLog.setPendingHeader("");
        oclErrorLog.report("");
        oclErrorLog.clear();
    }
};

} // namespace

TEST_F(KernelLaunchTest, GeometryOfEveryWorkDimension)
{
    // Each case gives the launch sizes the layer must produce. Sizes for dimensions the launch
    // does not use are expected as 0.
    struct Case {
        const char* what;
        kernelDimensionsEnum dimensions;
        int outputChannels;
        // The expected local x is the requested or default size shrunk until it divides the global
        // x. For example, 32 on width 100 tries 32 through 26 and stops at 25. For a flat launch,
        // 64 on 100*50*2 = 10000 stops at 50, and on 100*50*3 = 15000 it stops at 60.
        int localX, localY;         // asked by the caller, 0 for the layer's
        int layerX, layerY;         // the layer's default
        cl_uint workDimensions;
        Sizes global;
        Sizes local;
    };
    // The image is 100 x 50 x 3.
    const Case cases[] = {
        {"per pixel, default 16: 100 gives 10", dimsPerPixel, 3, 0, 0, 16, 1, 2, {100, 50, 0}, {10, 1, 0}},
        {"per pixel, 32 asked: 25", dimsPerPixel, 3, 32, 0, 16, 1, 2, {100, 50, 0}, {25, 1, 0}},
        {"per pixel, y is not adjusted", dimsPerPixel, 3, 0, 0, 8, 3, 2, {100, 50, 0}, {5, 3, 0}},
        {"per column", dimsPerColumn, 3, 0, 0, 32, 1, 1, {100, 0, 0}, {25, 1, 0}},
        {"per row: 50 with 32 gives 25", dimsPerRow, 3, 0, 0, 32, 1, 1, {50, 0, 0}, {25, 1, 0}},
        {"per channel", dimsPerChannel, 21, 0, 0, 32, 1, 1, {21, 0, 0}, {21, 1, 0}},
        {"per element", dimsPerElement, 4, 0, 0, 16, 1, 3, {100, 50, 4}, {10, 1, 1}},
        {"flat, the layer's channels", dimsFlat, 2, 0, 0, 64, 1, 1, {10000, 0, 0}, {50, 1, 0}},
        {"flat, the image's channels", dimsFlat, 0, 0, 0, 64, 1, 1, {15000, 0, 0}, {60, 1, 0}},
        {"one item, whatever is asked", dimsOneItem, 3, 8, 4, 16, 1, 1, {1, 0, 0}, {1, 1, 0}},
    };
    NNImage image(100, 50, 3, false, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NNLayer layer(op_relu);
        layer.outputChannels = c.outputChannels;
        layer.localWorkSizeX = c.layerX;
        layer.localWorkSizeY = c.layerY;
        // A single successful answer, so exactly one launch is recorded for each case.
        LaunchRecorder recorder({CL_SUCCESS});
        EXPECT_TRUE(layer.executeKernel(image, nullptr, nullptr, c.localX, c.dimensions, c.localY));
        ASSERT_EQ(recorder.launches().size(), 1u);
        EXPECT_EQ(recorder.launches()[0].workDimensions, c.workDimensions);
        EXPECT_EQ(globalOf(recorder.launches()[0]), c.global);
        EXPECT_EQ(localOf(recorder.launches()[0]), c.local);
    }
    // No case may log an error, since every launch was answered with success.
    EXPECT_EQ(oclErrorLog.text(), "");
}

TEST_F(KernelLaunchTest, RefusedLaunchesAreRetriedWithSmallerWorkGroups)
{
    // `answers` is the recorder's status for each attempt in turn, and `locals` is the local size
    // expected at each attempt.
    struct Case {
        const char* what;
        int layerX;
        std::vector<cl_int> answers;
        std::vector<Sizes> locals;
        bool result;
    };
    // As the table expects, out of resources retries with a quarter of the local x (32 gives 8), a
    // refused work-group size retries with 1, and a size below 4 goes straight to 1. The table
    // also expects a second resource refusal to end with failure, and any other status to fail
    // with no retry.
    const cl_int resources = CL_OUT_OF_RESOURCES, groupSize = CL_INVALID_WORK_GROUP_SIZE;
    const Case cases[] = {
        {"out of resources: a quarter", 32, {resources, CL_SUCCESS}, {{32, 1, 0}, {8, 1, 0}}, true},
        {"work-group size: one", 32, {groupSize, CL_SUCCESS}, {{32, 1, 0}, {1, 1, 0}}, true},
        {"both, in turn", 32, {resources, groupSize, CL_SUCCESS}, {{32, 1, 0}, {8, 1, 0}, {1, 1, 0}}, true},
        {"below 4: one", 2, {resources, CL_SUCCESS}, {{2, 1, 0}, {1, 1, 0}}, true},
        {"refused twice for resources", 32, {resources, resources}, {{32, 1, 0}, {8, 1, 0}}, false},
        {"refused three times", 32, {resources, groupSize, groupSize}, {{32, 1, 0}, {8, 1, 0}, {1, 1, 0}}, false},
        {"other failures are not retried", 32, {CL_INVALID_KERNEL_ARGS}, {{32, 1, 0}}, false},
    };
    // 64 x 8 pixels: 32 divides the width, so the first attempt keeps it.
    NNImage image(64, 8, 3, false, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log is cleared for each case because earlier failing cases leave error text in it.
        oclErrorLog.clear();
        NNLayer layer(op_co2d);
        layer.localWorkSizeX = c.layerX;
        LaunchRecorder recorder(c.answers);
        EXPECT_EQ(layer.executeKernel(image, nullptr, nullptr, 0, dimsPerPixel, 0), c.result);
        std::vector<Sizes> locals;
        for (const KernelLaunch& launch : recorder.launches())
            locals.push_back(localOf(launch));
        EXPECT_EQ(locals, c.locals);
        // The last attempt's status is reported with its sizes.
        const Sizes last = c.locals.back();
        const std::string sizes = "GlobalWorkSize: 64 8 0, localWorkSize: " + std::to_string(last[0]) + " " +
                                  std::to_string(last[1]) + " " + std::to_string(last[2]);
        // A successful retry logs nothing. A failure logs the last scripted status number.
        if (c.result)
            EXPECT_EQ(oclErrorLog.text(), "");
        else
            EXPECT_NE(oclErrorLog.text().find("!!! Error # " + std::to_string(c.answers.back())), std::string::npos)
                << oclErrorLog.text();
        EXPECT_EQ(oclErrorLog.text().find(sizes) != std::string::npos, !c.result) << oclErrorLog.text();
    }
}

TEST_F(KernelLaunchTest, ReducedWorkGroupIsLoggedWhenLoggingIsOn)
{
    NNImage image(64, 8, 3, false, nullptr);
    NNLayer layer(op_co2d);
    layer.localWorkSizeX = 32;
    // Logging is switched on only around this launch, and the previous setting is restored
    // afterwards.
    const bool before = globalLogging.exchange(true);
    {
        // The recorder lives in its own scope, so it ends before logging is switched back.
        LaunchRecorder recorder({CL_OUT_OF_RESOURCES, CL_SUCCESS});
        EXPECT_TRUE(layer.executeKernel(image, nullptr, nullptr, 0, dimsPerRow, 0));
    }
    globalLogging = before;
    const std::string log = testing_support::readFile(tempLogPath("ailayers.log"));
    // The reduced-size message is written to the log file, not to the error log, and it names the
    // launch's work-dimension value.
    EXPECT_NE(log.find(" ExecuteKernel error for workdim 5. Reducing localWorkSize\n"), std::string::npos) << log;
}

TEST_F(KernelLaunchTest, MissingKernelIsRefusedWithoutReachingOpenCL)
{
    // No hook: a null kernel must not reach the driver (PoCL crashes on one).
    NNImage image(64, 8, 3, false, nullptr);
    NNLayer layer(op_relu);
    EXPECT_FALSE(layer.executeKernel(image, nullptr, nullptr, 0, dimsPerPixel, 0));
    // The refusal is reported as error -48 with the CL_INVALID_KERNEL name.
    EXPECT_NE(oclErrorLog.text().find("!!! Error # -48 (CL_INVALID_KERNEL)"), std::string::npos) << oclErrorLog.text();
}

TEST_F(KernelLaunchTest, GroupNormWithoutItsScratchLaunchesNothing)
{
    // Shape inference goes on when the device refuses the scratch buffers;
    // the kernels would then write through a null pointer.
    NNImage input(16, 12, 4, false, nullptr), output(16, 12, 4, false, nullptr);
    NNLayer layer(op_grpn);
    // An empty script, because no launch may happen at all; the check on launches() proves none
    // did.
    LaunchRecorder recorder({});
    EXPECT_FALSE(layer.processImagesGroupNorm(input, output, nullptr));
    EXPECT_TRUE(recorder.launches().empty());
    // The refusal is logged once, with the layer's name.
    EXPECT_EQ(oclErrorLog.text(), "No group normalisation scratch for layer grpn\n");
}
