// Owning handles for OpenCL objects: each releases its object once, when it
// is reset or destroyed. Moves transfer ownership; copies are not allowed.
#pragma once

#include <CL/cl.h>

#include <utility>

template <typename T, cl_int (*Release)(T)>
class ClHandle {
public:
    ClHandle() = default;
    explicit ClHandle(T handle) : handle_(handle) {}
    ~ClHandle() { reset(); }

    ClHandle(const ClHandle&) = delete;
    ClHandle& operator=(const ClHandle&) = delete;
    ClHandle(ClHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    ClHandle& operator=(ClHandle&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.handle_, nullptr));
        return *this;
    }

    T get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

    // Releases the held object (its status is returned, CL_SUCCESS when none
    // was held) and takes `handle`.
    cl_int reset(T handle = nullptr)
    {
        cl_int status = CL_SUCCESS;
        if (handle_)
            status = Release(handle_);
        handle_ = handle;
        return status;
    }

    T release() { return std::exchange(handle_, nullptr); }

    // For OpenCL calls that return a handle through an out-parameter.
    T* put()
    {
        reset();
        return &handle_;
    }

private:
    T handle_ = nullptr;
};

using ClMem = ClHandle<cl_mem, clReleaseMemObject>;
using ClKernel = ClHandle<cl_kernel, clReleaseKernel>;
using ClProgram = ClHandle<cl_program, clReleaseProgram>;
using ClContext = ClHandle<cl_context, clReleaseContext>;
using ClQueue = ClHandle<cl_command_queue, clReleaseCommandQueue>;
using ClEvent = ClHandle<cl_event, clReleaseEvent>;
