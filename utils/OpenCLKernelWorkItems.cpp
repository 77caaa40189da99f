// OpenCLKernel::TryBuild: the device's work-item limits through the C++
// wrapper, which reads the variable-length size list in one call.
#include "utils/OpenCLKernel.h"

#define CL_HPP_TARGET_OPENCL_VERSION 120
#define CL_HPP_MINIMUM_OPENCL_VERSION 120
#include <CL/opencl.hpp>

#include <vector>

std::string OpenCLKernel::TryBuild(cl_device_id device)
{
    if (!device)
        return "";
    cl_int status = CL_SUCCESS;
    const std::vector<size_t> sizes = cl::Device(device, true).getInfo<CL_DEVICE_MAX_WORK_ITEM_SIZES>(&status);
    if (status == CL_SUCCESS && sizes.size() >= 2) {
        maxWorkItemSizeX = sizes[0];
        maxWorkItemSizeY = sizes[1];
    }
    return "";
}
