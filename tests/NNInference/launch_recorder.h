// A test hook on the network's kernel launches: records every attempt and
// answers them with scripted statuses, or lets them through to OpenCL.
#pragma once

#include "NNInference/kernel_launch.h"

#include <vector>

class LaunchRecorder {
public:
    // Attempts are answered with `answers` in order; once they run out, with
    // CL_SUCCESS (nothing enqueued), or, with `passThrough`, by OpenCL.
    // With `only` set, only launches of that kernel are answered, and the
    // first `skipped` of them still go to OpenCL (a kernel launched twice in
    // one layer can fail the second time).
    explicit LaunchRecorder(std::vector<cl_int> answers, bool passThrough = false, cl_kernel only = nullptr,
                            int skipped = 0);
    ~LaunchRecorder();
    LaunchRecorder(const LaunchRecorder&) = delete;
    LaunchRecorder& operator=(const LaunchRecorder&) = delete;

    // Every attempt seen, answered or not.
    const std::vector<KernelLaunch>& launches() const;

private:
    static bool answer(const KernelLaunch& launch, cl_int& status);
};
