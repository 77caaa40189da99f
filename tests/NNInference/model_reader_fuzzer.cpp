// libFuzzer target: the model reader, shape inference and one run on PoCL.
// Shape inference builds the model's OpenCL program, so every accepted input
// compiles kernels; the program cache and PoCL's kernel cache live in a
// private folder of the run (removed at a normal exit, left for a look after
// a crash), never in the user's caches.
//   build-asan/tests/NNInference/model_reader_fuzzer -max_total_time=300 \
//       CORPUS build-asan/tests/NNInference/fuzz-seeds
// The seed folder holds the model writer's presets, the bundle's two networks
// among them, and the inputs of fuzz-regressions/.
//
// Mutations: besides libFuzzer's own byte-level ones, half of them set one
// 32-bit field of the file (every field of the format is 4 bytes, from offset
// 0) to a value at or beyond a limit. A damaged count, size, stride or
// dilation then reaches shape inference and the kernels inside an otherwise
// well-formed network, which byte flips rarely achieve.
#include "tests/NNInference/model_fuzz_input.h"

#include "utils/cl_handle.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <unistd.h>

namespace {

class PrivateCaches {
public:
    PrivateCaches() = default;
    PrivateCaches(const PrivateCaches&) = delete;
    PrivateCaches& operator=(const PrivateCaches&) = delete;
    ~PrivateCaches()
    {
        if (!folder_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(folder_, ec);
        }
    }

    // Creates the folder and points both caches into it; must run before the
    // first OpenCL call, since PoCL reads its environment then.
    bool create()
    {
        const char* root = std::getenv("TMPDIR");
        std::string pattern = std::string(root && *root == '/' ? root : "/tmp") + "/corvalle-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            return false;
        folder_ = pattern;
        return provide("CORVALLE_CACHE_DIR", "cl-cache") && provide("POCL_CACHE_DIR", "pocl-cache");
    }

private:
    bool provide(const char* variable, const char* sub)
    {
        const std::string path = folder_ + "/" + sub;
        std::error_code ec;
        std::filesystem::create_directory(path, ec);
        return !ec && setenv(variable, path.c_str(), 1) == 0;
    }

    std::string folder_;
};

// Declared before the context, so the context is released first at exit.
PrivateCaches fuzzCaches;
ClContext fuzzContext;
cl_device_id fuzzDevice = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!fuzzCaches.create()) {
        std::perror("model_reader_fuzzer: no private cache folder");
        abort();
    }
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
    readSizeAndRunModel(fuzzContext.get(), fuzzDevice, data, size);
    return 0;
}

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    std::minstd_rand random(seed);
    if (size < 4 || random() % 2 == 0)
        return LLVMFuzzerMutate(data, size, maxSize);

    const size_t field = (random() % (size / 4)) * 4;
    // Unsigned arithmetic: the neighbours of the field's value wrap.
    uint32_t value = 0;
    std::memcpy(&value, data + field, sizeof value);
    constexpr uint32_t largest = uint32_t(std::numeric_limits<int32_t>::max());
    const uint32_t choices[] = {0,           1,         0xFFFFFFFFu, 2,           3,          16,
                                1024,        65535,     65536,       1u << 24,    1u << 30,   largest,
                                largest - 1, largest + 1, value + 1, value - 1,   value * 2, 0u - value,
                                0x7FC00000u /* a NaN, read as a float */};
    value = choices[random() % (sizeof choices / sizeof choices[0])];
    std::memcpy(data + field, &value, sizeof value);
    return size;
}
