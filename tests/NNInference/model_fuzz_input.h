// One fuzz input: a model file read and, when it loads, sized for a fixed
// 8 x 8 x 3 input. Shared by the libFuzzer target and the regression test
// that replays the inputs the fuzzer once crashed on.
#pragma once

#include <CL/cl.h>

#include <cstddef>
#include <cstdint>

// True when the model loaded and every size was accepted.
bool readAndSizeModel(cl_context context, cl_device_id device, const uint8_t* data, size_t size);
