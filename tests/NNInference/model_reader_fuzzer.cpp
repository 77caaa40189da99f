// libFuzzer target: the model reader and shape inference on PoCL.
//   build-asan/tests/NNInference/model_reader_fuzzer -max_total_time=300 CORPUS
#include "tests/NNInference/model_fuzz_input.h"

#include "NNInference/cl_handle.h"

#include <cstdlib>

namespace {

ClContext fuzzContext;
cl_device_id fuzzDevice = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Read by PoCL at its first call: large buffers then fail for real
    // instead of taking the machine's memory.
    setenv("POCL_MEMORY_LIMIT", "1", 0);
    cl_platform_id platform = nullptr;
    if (clGetPlatformIDs(1, &platform, nullptr) != CL_SUCCESS ||
        clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &fuzzDevice, nullptr) != CL_SUCCESS)
        abort();
    cl_int status = CL_SUCCESS;
    fuzzContext.reset(clCreateContext(nullptr, 1, &fuzzDevice, nullptr, nullptr, &status));
    if (!fuzzContext)
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    readAndSizeModel(fuzzContext.get(), fuzzDevice, data, size);
    return 0;
}
