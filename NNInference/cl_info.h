// Text properties of OpenCL objects (names, vendors, versions), read with the
// usual two calls: the length first, then the text.
#pragma once

#include <CL/cl.h>

#include <string>

// The device's text property `what`, without its terminator; empty when the
// query fails.
std::string clDeviceInfoText(cl_device_id device, cl_device_info what);

// The platform's text property `what`, without its terminator; empty when the
// query fails.
std::string clPlatformInfoText(cl_platform_id platform, cl_platform_info what);
