// NNModel: building the model's program, through the private program cache
// (ProgramCache.h, ProgramBinary.h).
#include "NNInference/NNModel.h"

#include "NNInference/ProgramBinary.h"
#include "NNInference/ProgramCache.h"
#include "NNInference/cl_info.h"
#include "NNInference/nn_error_log.h"

#include <cstdio>
#include <exception>
#include <iostream>

namespace {

// Non-IEEE floating point is allowed: the kernels never rely on denormals,
// signed zeros, infinities or NaNs.
const char* const buildOptions =
    " -cl-denorms-are-zero -cl-no-signed-zeros -cl-unsafe-math-optimizations -cl-finite-math-only";

bool builtForDevice(cl_program program, cl_device_id device)
{
    cl_build_status status = CL_BUILD_NONE;
    return clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_STATUS, sizeof status, &status, nullptr) ==
               CL_SUCCESS &&
           status == CL_BUILD_SUCCESS;
}

} // namespace

bool NNModel::reportBuildFailure(bool logFetched, const std::string& log) const
{
    if (!logFetched) {
        NNreportError("Failed to build openCL kernel and failed to get build log");
        return true;
    }
    std::fputs("--- Build log ---\n ", stdout);
    std::fflush(stdout);
    std::cerr << log << "\n";
    if (log.size() >= 3) {
        NNreportError(log);
        return true;
    }
    return false;
}

bool NNModel::buildProgram(cl_device_id device)
{
    const cl_int status = clBuildProgram(program.get(), 1, &device, buildOptions, nullptr, nullptr);
    NN_CHECK_CL(status, "NNModel");
    debugLine("clBuildProgram: " + std::to_string(status));
    if (status == CL_SUCCESS)
        return true;
    std::string log;
    const bool fetched = programBuildLog(program.get(), device, log);
    return !reportBuildFailure(fetched, log);
}

bool NNModel::loadPrecompiledKernelFromFile(std::string path, cl_context context, cl_device_id device)
{
    const std::string deviceName = clDeviceInfoText(device, CL_DEVICE_NAME);
    const std::string driverVersion = clDeviceInfoText(device, CL_DRIVER_VERSION);
    // A binary that is refused or does not build is released (and its file
    // removed) inside: only a built program ever reaches `program`.
    CachedProgram cached = loadCachedProgram(path, context, device, deviceName, driverVersion);
    if (cached.handedToOpenCL)
        debugLine("createProgramWithBinary: " + std::to_string(cached.createStatus));
    if (cached.outcome == CachedProgramOutcome::BuildFailed) {
        NN_CHECK_CL(cached.buildStatus, "NNModel");
        reportBuildFailure(cached.buildLogFetched, cached.buildLog);
        return false;
    }
    if (cached.outcome != CachedProgramOutcome::Loaded)
        return false;
    program = std::move(cached.program);
    return true;
}

void NNModel::storeProgramInCache(const std::string& path, const std::string& deviceName,
                                  const std::string& driverVersion, const std::vector<unsigned char>& binary) const
{
    try {
        // A file that cannot be written is skipped: the next run builds again.
        storeProgramBinary(path, deviceName, driverVersion, binary);
    } catch (const std::exception&) {
        NNreportError("Failed to save shader cache");
    }
}

bool NNModel::createProgram(std::string source, cl_context context, cl_device_id device)
{
    program.reset();
    const std::string deviceName = clDeviceInfoText(device, CL_DEVICE_NAME);
    const std::string path = programCachePath(deviceName, programTextHash(source));
    if (useProgramCache && !path.empty() && loadPrecompiledKernelFromFile(path, context, device))
        return true;

    const char* text = source.c_str();
    const size_t length = source.size();
    cl_int status = CL_SUCCESS;
    program.reset(clCreateProgramWithSource(context, 1, &text, &length, &status));
    NN_CHECK_CL(status, "NNModel");
    debugLine("createProgramWithSource: " + std::to_string(status));
    if (!buildProgram(device))
        return false;

    const ProgramBinary built = readProgramBinary(program.get());
    if (built.deviceCount == 0) {
        NNreportError("No valid binary was found");
        return false;
    }
    NN_CHECK_CL(built.sizesStatus, "NNModel");
    NN_CHECK_CL(built.binariesStatus, "NNModel");
    // A program whose build failed with an empty log is still handed on (its
    // kernels then fail), but its binary must not be cached: the next run
    // would load it instead of building.
    if (!built.bytes.empty() && builtForDevice(program.get(), device))
        storeProgramInCache(path, deviceName, clDeviceInfoText(device, CL_DRIVER_VERSION), built.bytes);
    return true;
}
