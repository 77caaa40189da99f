/*
 * Turns a validated cache file into a built OpenCL program, reads the binary back out of a program
 * built from source, and fetches a program's build log. loadCachedProgram relies on
 * loadProgramBinary for the file checks and on programBuildLog when a build fails. Any refused or
 * failed binary leads to discardProgramCacheFile, so the next run rebuilds from source and stores
 * a fresh binary.
 */
#include "NNInference/ProgramBinary.h"

#include "NNInference/ProgramCache.h"

#include <cstring>

CachedProgram loadCachedProgram(const std::string& path, cl_context context, cl_device_id device,
                                const std::string& deviceName, const std::string& driverVersion)
{
    CachedProgram result;
    std::vector<unsigned char> binary;
    if (!loadProgramBinary(path, deviceName, driverVersion, binary))
        return result;

    const unsigned char* bytes = binary.data();
    const size_t length = binary.size();
    cl_int binaryStatus = CL_SUCCESS;
    ClProgram program(clCreateProgramWithBinary(context, 1, &device, &length, &bytes, &binaryStatus,
                                                &result.createStatus));
    // Set before any status check, so the caller can log createStatus even when the binary was
    // refused.
    result.handedToOpenCL = true;
    // The per-device status is folded in only when the call itself reported success, so the first
    // error is the one kept.
    if (result.createStatus == CL_SUCCESS && binaryStatus != CL_SUCCESS)
        result.createStatus = binaryStatus;
    // A null handle with CL_SUCCESS is also treated as a refusal.
    if (result.createStatus != CL_SUCCESS || !program) {
        result.outcome = CachedProgramOutcome::Refused;
        discardProgramCacheFile(path);
        return result;
    }

    // No build options are passed: the cached binary must have been built from the same program
    // text, which the file name's hash ties it to.
    result.buildStatus = clBuildProgram(program.get(), 1, &device, nullptr, nullptr, nullptr);
    if (result.buildStatus != CL_SUCCESS) {
        result.outcome = CachedProgramOutcome::BuildFailed;
        result.buildLogFetched = programBuildLog(program.get(), device, result.buildLog);
        discardProgramCacheFile(path);
        return result;
    }
    result.outcome = CachedProgramOutcome::Loaded;
    result.program = std::move(program);
    return result;
}

ProgramBinary readProgramBinary(cl_program program)
{
    ProgramBinary result;
    if (clGetProgramInfo(program, CL_PROGRAM_NUM_DEVICES, sizeof result.deviceCount, &result.deviceCount, nullptr) !=
        CL_SUCCESS)
        result.deviceCount = 0;
    if (result.deviceCount == 0)
        return result;

    std::vector<size_t> sizes(result.deviceCount);
    result.sizesStatus = clGetProgramInfo(program, CL_PROGRAM_BINARY_SIZES, sizes.size() * sizeof(size_t),
                                          sizes.data(), nullptr);
    if (result.sizesStatus != CL_SUCCESS)
        return result;

    std::vector<std::vector<unsigned char>> binaries(result.deviceCount);
    std::vector<unsigned char*> targets(result.deviceCount);
    for (size_t i = 0; i < binaries.size(); ++i) {
        binaries[i].resize(sizes[i]);
        // A zero-size slot gets a null pointer, so the driver writes nothing for that device.
        targets[i] = sizes[i] ? binaries[i].data() : nullptr;
    }
    result.binariesStatus = clGetProgramInfo(program, CL_PROGRAM_BINARIES, targets.size() * sizeof(unsigned char*),
                                             targets.data(), nullptr);
    if (result.binariesStatus != CL_SUCCESS)
        return result;
    // Per-device binaries are concatenated in device order; with one device, bytes is exactly that
    // device's binary.
    for (const auto& binary : binaries)
        result.bytes.insert(result.bytes.end(), binary.begin(), binary.end());
    return result;
}

bool programBuildLog(cl_program program, cl_device_id device, std::string& log)
{
    log.clear();
    size_t size = 0;
    if (clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size) != CL_SUCCESS)
        return false;
    if (size == 0)
        return true;
    std::string text(size, '\0');
    if (clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, size, text.data(), nullptr) != CL_SUCCESS)
        return false;
    // The reported size counts the terminator, so the text is cut at the first NUL.
    text.resize(std::strlen(text.c_str()));
    log = std::move(text);
    return true;
}
