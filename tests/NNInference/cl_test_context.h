// A real OpenCL context on the first device of the first platform (PoCL
// here), shared by the tests of one process, and a fixture that starts every
// test with an empty error log without a header line.
#pragma once

#include "NNInference/NNModel.h"
#include "NNInference/cl_handle.h"
#include "NNInference/nn_error_log.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

struct ClTestContext {
    ClContext context;
    cl_device_id device = nullptr;
    // The process-wide context; fails the calling test when none exists.
    static ClTestContext& get();
};

class NNTest : public ::testing::Test {
protected:
    void SetUp() override;
    cl_context context() const { return cl_->context.get(); }
    cl_device_id device() const { return cl_->device; }
    // Loads a model file held in memory.
    bool load(NNModel& model, const std::string& bytes);
    // Loads and sizes for one input.
    bool loadAndSize(NNModel& model, const std::string& bytes, image_sizes input);
    std::string log() const { return oclErrorLog.text(); }

    ClTestContext* cl_ = nullptr;
};
