// One fuzz input: a model file read and, when it loads, sized for a fixed
// 8 x 8 x 3 input and run once, so a size that passes shape inference but
// would take a kernel outside its buffers shows as a crash here. Shared by
// the libFuzzer target and the regression test that replays the inputs the
// fuzzer (or a review) once crashed on.
#pragma once

#include <CL/cl.h>

#include <cstddef>
#include <cstdint>

// True when the model loaded, every size was accepted and the run succeeded.
bool readSizeAndRunModel(cl_context context, cl_device_id device, const uint8_t* data, size_t size);
