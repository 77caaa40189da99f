// A real OpenCL context on the first device of the first platform (PoCL
// here), shared by the tests of one process, and a fixture that starts every
// test with an empty error log without a header line.
#pragma once

#include "NNInference/NNModel.h"
#include "NNInference/nn_error_log.h"
#include "utils/cl_handle.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

struct ClTestContext {
    ClContext context;
    cl_device_id device = nullptr;
    // The process-wide context; fails the calling test when none exists.
    static ClTestContext& get();
};

class NNTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    cl_context context() const { return cl_->context.get(); }
    cl_device_id device() const { return cl_->device; }
    // One in-order queue on the shared context, made at the first call. The
    // test waits for it at its end: launches return at once, and no kernel
    // may still be built or run when the process exits.
    cl_command_queue queue();
    // Loads a model file held in memory.
    bool load(NNModel& model, const std::string& bytes);
    // Loads and sizes for one input.
    bool loadAndSize(NNModel& model, const std::string& bytes, image_sizes input);
    // The image of layer `layer`, read back.
    std::vector<float> result(NNModel& model, int layer);
    std::string log() const { return oclErrorLog.text(); }

    ClTestContext* cl_ = nullptr;

private:
    ClQueue queue_;
};
