/*
 * Keeps one file-level State that the constructor resets and fills, then installs
 * LaunchRecorder::answer as kernelLaunchHook; the destructor clears the hook again. Each launch
 * goes through answer, which logs it and then decides, by the `only` filter, the skip count and
 * the scripted answers in turn, whether to answer it with a status or return false and let it
 * through.
 */
#include "tests/NNInference/launch_recorder.h"

#include <cstddef>

namespace {

// One recorder at a time: the hook is a plain function pointer.
struct State {
    std::vector<cl_int> answers;
    size_t next = 0;
    bool passThrough = false;
    cl_kernel only = nullptr;
    int skipped = 0;
    std::vector<KernelLaunch> launches;
};
State state;

} // namespace

LaunchRecorder::LaunchRecorder(std::vector<cl_int> answers, bool passThrough, cl_kernel only, int skipped)
{
    // Resetting first drops the launches and the answer cursor left by any earlier recorder.
    state = State();
    state.answers = std::move(answers);
    state.passThrough = passThrough;
    state.only = only;
    state.skipped = skipped;
    kernelLaunchHook = &LaunchRecorder::answer;
}

LaunchRecorder::~LaunchRecorder()
{
    kernelLaunchHook = nullptr;
}

const std::vector<KernelLaunch>& LaunchRecorder::launches() const
{
    return state.launches;
}

bool LaunchRecorder::answer(const KernelLaunch& launch, cl_int& status)
{
    state.launches.push_back(launch);
    if (state.only && launch.kernel != state.only)
        return false;
    if (state.skipped > 0) {
        --state.skipped;
        return false;
    }
    if (state.next < state.answers.size()) {
        status = state.answers[state.next++];
        return true;
    }
    status = CL_SUCCESS;
    return !state.passThrough;
}
