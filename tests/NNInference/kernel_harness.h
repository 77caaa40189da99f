// Runs single kernels of the library on the first OpenCL device, the way the
// network runs them: the text specialised by the layer macros, built behind
// the activation prelude with the network's build options, launched with the
// launcher's work-group rule, results read back.
//
// Building costs most of a test's time, so a table's cases are collected into
// one program (each case's kernel under its own name) and built once.
#pragma once

#include "NNInference/kernel_macros.h"
#include "utils/cl_handle.h"

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace kernel_testing {

using KernelArg = std::variant<cl_mem, int, float>;

// Replaces KERNEL_NAME by `name`, then the layer macros. `word`, when given,
// is defined as 1 around the text (the group-normalisation variants).
std::string specialise(const char* text, const std::string& name, const KernelMacros& macros, bool fixStrideOrigin,
                       const std::string& word = "");

// Comments removed, so a check of the code does not see placeholders that
// comments mention.
std::string stripComments(const std::string& text);

class KernelHarness {
public:
    KernelHarness();
    KernelHarness(const KernelHarness&) = delete;
    KernelHarness& operator=(const KernelHarness&) = delete;

    // False (with the reason in error()) when no device or context exists.
    bool ready() const { return static_cast<bool>(queue_); }
    const std::string& error() const { return error_; }

    // The prelude followed by `texts`, built with the network's options (and
    // `extraOptions`) once per distinct text. False with the build log in
    // error() when the build fails.
    bool build(const std::string& texts, const std::string& extraOptions = "");
    cl_kernel kernel(const std::string& name);

    ClMem upload(const std::vector<float>& values);
    ClMem buffer(size_t floats, float fill = 0.0f);
    std::vector<float> read(const ClMem& buffer, size_t floats);

    // One launch, finished before it returns. `global` has one entry per work
    // dimension; the local x size starts at `localX` and shrinks until it
    // divides the global x size, as the network's launcher does; the local
    // y size is 1. Returns the OpenCL status of the first failing call.
    cl_int run(cl_kernel kernel, const std::vector<KernelArg>& args, const std::vector<size_t>& global,
               size_t localX = 16);

private:
    ClContext context_;
    ClQueue queue_;
    cl_device_id device_ = nullptr;
    std::map<std::string, ClProgram> programs_;
    cl_program current_ = nullptr;
    std::map<std::string, ClKernel> kernels_;
    std::string error_;
};

} // namespace kernel_testing
