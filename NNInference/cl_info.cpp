/*
 * Reads an OpenCL device or platform text property by querying its length, then its bytes, and
 * returns it without the terminator.
 */
#include "NNInference/cl_info.h"

#include <cstring>

namespace {

template <typename Object, typename Query, typename Info>
std::string infoText(Object object, Info what, Query query)
{
    size_t size = 0;
    // A reported length of zero is treated like a failed query, so the result is empty.
    if (query(object, what, 0, nullptr, &size) != CL_SUCCESS || size == 0)
        return {};
    std::string text(size, '\0');
    if (query(object, what, size, text.data(), nullptr) != CL_SUCCESS)
        return {};
    // Drivers count the terminator, and some pad after it.
    text.resize(std::strlen(text.c_str()));
    return text;
}

} // namespace

std::string clDeviceInfoText(cl_device_id device, cl_device_info what)
{
    return infoText(device, what, clGetDeviceInfo);
}

std::string clPlatformInfoText(cl_platform_id platform, cl_platform_info what)
{
    return infoText(platform, what, clGetPlatformInfo);
}
