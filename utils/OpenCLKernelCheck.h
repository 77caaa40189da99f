// Status checks of OpenCLKernel: an OpenCL status becomes a part of the
// failure text that the operation returns.
#pragma once

#include <string>

namespace opencl_kernel {

// The symbolic name of an OpenCL status ("CL_OUT_OF_RESOURCES"), or
// "Unknown OpenCL error" for a code the standard does not name here.
const char* StatusName(int status);

// Status 0 gives "". Any other status gives " " + its name + tag + " " and
// clears `enabled`, so that one failed call keeps the component off.
std::string CheckError(int status, const char* tag, bool& enabled);

} // namespace opencl_kernel
