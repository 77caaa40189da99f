#include "utils/opencl_discovery.h"

#include <CL/cl.h>

#include <vector>

namespace {

// The queries that make the ICD loader and the drivers set themselves up:
// every platform and the devices of each.
void setUpOpenCLLibraries()
{
    cl_uint platformCount = 0;
    if (clGetPlatformIDs(0, nullptr, &platformCount) != CL_SUCCESS || platformCount == 0)
        return;
    std::vector<cl_platform_id> platforms(platformCount);
    if (clGetPlatformIDs(platformCount, platforms.data(), nullptr) != CL_SUCCESS)
        return;
    for (cl_platform_id platform : platforms) {
        cl_uint deviceCount = 0;
        clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 0, nullptr, &deviceCount);
    }
}

} // namespace

std::unique_lock<std::mutex> lockOpenCLDiscovery()
{
    static std::mutex discovery;
    static bool librariesSetUp = false; // guarded by `discovery`
    std::unique_lock<std::mutex> lock(discovery);
    if (!librariesSetUp) {
        librariesSetUp = true;
        setUpOpenCLLibraries();
    }
    return lock;
}
