/*
 * Builds one OpenCL context for the whole test process on first use, from the first device of the
 * first platform, and gives each NNTest a command queue on it that is created on first request.
 * SetUp fetches the shared context, fails the test when none could be made, and empties the global
 * error log and its header. TearDown waits on the queue only if the test made one. load,
 * loadAndSize and result let tests pass model bytes held in memory and read layer outputs back as
 * plain floats.
 */
#include "tests/NNInference/cl_test_context.h"

ClTestContext& ClTestContext::get()
{
    // The lambda runs once, under the static-local initialisation rule; on any failure it returns
    // with context left empty, and SetUp then reports that.
    static ClTestContext shared = [] {
        ClTestContext made;
        cl_platform_id platform = nullptr;
        cl_uint platforms = 0;
        // Only one platform is requested; the count check catches a call that succeeds yet lists
        // none.
        if (clGetPlatformIDs(1, &platform, &platforms) != CL_SUCCESS || platforms == 0)
            return made;
        if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &made.device, nullptr) != CL_SUCCESS)
            return made;
        cl_int status = CL_SUCCESS;
        made.context.reset(clCreateContext(nullptr, 1, &made.device, nullptr, nullptr, &status));
        return made;
    }();
    return shared;
}

void NNTest::SetUp()
{
    cl_ = &ClTestContext::get();
    ASSERT_TRUE(cl_->context) << "no OpenCL context (is PoCL installed?)";
    oclErrorLog.clear();
    // No pending header: messages then stand alone, one per line.
    oclErrorLog.setPendingHeader("");
    oclErrorLog.report("");
    oclErrorLog.clear();
}

void NNTest::TearDown()
{
    if (queue_) {
        // clFinish blocks until all queued work has ended.
        EXPECT_EQ(clFinish(queue_.get()), CL_SUCCESS);
    }
}

cl_command_queue NNTest::queue()
{
    if (!queue_) {
        cl_int status = CL_SUCCESS;
        // Properties 0 give an in-order queue without profiling.
        queue_.reset(clCreateCommandQueue(context(), device(), 0, &status));
        EXPECT_EQ(status, CL_SUCCESS);
    }
    return queue_.get();
}

std::vector<float> NNTest::result(NNModel& model, int layer)
{
    NNImage& image = *model.images[size_t(layer)];
    EXPECT_TRUE(image.readFromGPU(queue())) << "layer " << layer;
    // Only the first image.size() values of hostData are copied.
    return std::vector<float>(image.hostData.begin(), image.hostData.begin() + image.size());
}

bool NNTest::load(NNModel& model, const std::string& bytes)
{
    std::istringstream stream(bytes);
    return model.loadModelFromStream(context(), device(), stream);
}

bool NNTest::loadAndSize(NNModel& model, const std::string& bytes, image_sizes input)
{
    if (!load(model, bytes))
        return false;
    model.setInputsSizes({input});
    return model.calculateImageSizes(context(), device(), input.channels, false);
}
