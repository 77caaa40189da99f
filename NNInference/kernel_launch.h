// The one place where the network enqueues a kernel, with a hook for tests:
// a device that refuses a launch for lack of resources or for its work-group
// size cannot be had on demand, so tests install a hook that sees every
// launch attempt and may answer it with a status of their choice instead of
// enqueueing it. Without a hook (always, outside tests) every launch goes to
// OpenCL.
#pragma once

#include <CL/cl.h>

#include <atomic>
#include <cstddef>

struct KernelLaunch {
    cl_kernel kernel = nullptr;
    cl_uint workDimensions = 1;
    size_t global[3] = {0, 0, 0};
    size_t local[3] = {0, 0, 0};
};

// Called before each launch attempt; returns true when it answers the
// attempt itself, with `status` as the attempt's result (nothing enqueued).
using KernelLaunchHook = bool (*)(const KernelLaunch& launch, cl_int& status);
extern std::atomic<KernelLaunchHook> kernelLaunchHook;

// clEnqueueNDRangeKernel without offset and events, or the hook's answer.
cl_int enqueueKernelLaunch(cl_command_queue queue, const KernelLaunch& launch);
