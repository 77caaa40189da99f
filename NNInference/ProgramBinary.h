// The OpenCL side of the program cache (ProgramCache.h has the usage): a
// program made from a cached binary and built, the binary of a program just
// built from source, and a program's build log. Nothing here reports: the
// statuses and texts come back to the caller, which owns the error log.
#pragma once

#include "utils/cl_handle.h"

#include <CL/cl.h>

#include <string>
#include <vector>

enum class CachedProgramOutcome {
    NotCached,   // no usable cache file (none, damaged or stale: the file is gone)
    Refused,     // clCreateProgramWithBinary refused the binary; file removed
    BuildFailed, // the binary program did not build; file removed
    Loaded,      // `program` holds the built program
};

struct CachedProgram {
    ClProgram program; // set only when Loaded; a refused program is already released
    CachedProgramOutcome outcome = CachedProgramOutcome::NotCached;
    bool handedToOpenCL = false;      // clCreateProgramWithBinary was called
    cl_int createStatus = CL_SUCCESS; // its status
    cl_int buildStatus = CL_SUCCESS;  // clBuildProgram's status (BuildFailed, Loaded)
    bool buildLogFetched = false;     // BuildFailed: whether the log could be read
    std::string buildLog;
};

// The program of the cache file at `path` for `device`, created from its
// binary and built with no options. Anything short of Loaded leaves the
// caller to build from source; a binary OpenCL refuses is removed so it is not
// tried again.
CachedProgram loadCachedProgram(const std::string& path, cl_context context, cl_device_id device,
                                const std::string& deviceName, const std::string& driverVersion);

struct ProgramBinary {
    cl_uint deviceCount = 0;            // CL_PROGRAM_NUM_DEVICES; 0 when the query failed
    cl_int sizesStatus = CL_SUCCESS;    // CL_PROGRAM_BINARY_SIZES
    cl_int binariesStatus = CL_SUCCESS; // CL_PROGRAM_BINARIES
    // The binaries of every device of the program, in device order (a model's
    // program has one device); empty when any query failed.
    std::vector<unsigned char> bytes;
};

ProgramBinary readProgramBinary(cl_program program);

// The program's build log for `device`, without its terminator. False when
// the log's size cannot be queried or the log cannot be read.
bool programBuildLog(cl_program program, cl_device_id device, std::string& log);
