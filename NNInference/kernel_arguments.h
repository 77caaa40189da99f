// Setting kernel arguments the way every layer does: buffers as their 8-byte
// handles, integers and floats as 4 bytes, each status checked (naming the
// calling class and line) and returned, so callers can combine them.
#pragma once

#include "NNInference/nn_error_log.h"

#include <CL/cl.h>

#include <cstdint>
#include <type_traits>

template <typename T>
cl_int checkedKernelArgument(cl_kernel kernel, cl_uint index, T value, const char* source, int line)
{
    static_assert(std::is_same<T, cl_mem>::value || std::is_same<T, int32_t>::value || std::is_same<T, float>::value,
                  "kernel arguments are buffers, 32-bit integers or floats");
    // A kernel the layer does not have (an "IIRB" layer asked for another
    // blur mode) is refused here: PoCL does not check for a null kernel.
    const cl_int status = kernel ? clSetKernelArg(kernel, index, sizeof value, &value) : CL_INVALID_KERNEL;
    __oclCheckErrorEX(status, CL_SUCCESS, nullptr, source, line, std::string());
    return status;
}

// Sets `values` as the arguments `first`, `first` + 1, ... in order, each
// checked as above; returns the statuses combined with a bitwise OR, so a
// failed argument does not keep the later ones from being set.
template <typename... T>
cl_int checkedKernelArguments(cl_kernel kernel, cl_uint first, const char* source, int line, T... values)
{
    cl_int combined = CL_SUCCESS;
    cl_uint index = first;
    ((combined |= checkedKernelArgument(kernel, index++, values, source, line)), ...);
    return combined;
}

#define NN_KERNEL_ARG(kernel, index, value, source) checkedKernelArgument((kernel), (index), (value), (source), __LINE__)
#define NN_KERNEL_ARGS(kernel, first, source, ...) \
    checkedKernelArguments((kernel), (first), (source), __LINE__, __VA_ARGS__)
