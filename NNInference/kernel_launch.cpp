/*
 * Routes every kernel launch through an optional test hook, which may answer with its own status,
 * and otherwise refuses a null kernel or enqueues it on OpenCL.
 */
#include "NNInference/kernel_launch.h"

std::atomic<KernelLaunchHook> kernelLaunchHook{nullptr};

cl_int enqueueKernelLaunch(cl_command_queue queue, const KernelLaunch& launch)
{
    // A hook that returns false falls through to the real launch, and the status it may have set
    // is ignored.
    if (KernelLaunchHook hook = kernelLaunchHook.load()) {
        cl_int status = CL_SUCCESS;
        if (hook(launch, status))
            return status;
    }
    // PoCL crashes on a null kernel instead of refusing it.
    if (!launch.kernel)
        return CL_INVALID_KERNEL;
    return clEnqueueNDRangeKernel(queue, launch.kernel, launch.workDimensions, nullptr, launch.global, launch.local,
                                  0, nullptr, nullptr);
}
