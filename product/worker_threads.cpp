#include "product/worker_threads.h"

#include <exception>
#include <system_error>

namespace {

thread_local int startsBeforeFailure = -1;

} // namespace

bool StartWorkerThread(std::unique_ptr<std::thread>& thread, std::function<void()> body)
{
    JoinWorkerThread(thread);
    thread.reset();
    if (startsBeforeFailure == 0)
        return false;
    try {
        thread = std::make_unique<std::thread>(std::move(body));
    } catch (const std::exception&) {
        // std::system_error when the system has no thread left, bad_alloc
        // for the thread object: either way this worker does not run.
        thread.reset();
        return false;
    }
    if (startsBeforeFailure > 0)
        --startsBeforeFailure;
    return true;
}

void JoinWorkerThread(std::unique_ptr<std::thread>& thread)
{
    if (thread && thread->joinable())
        thread->join();
}

void FailWorkerStartsAfterForTesting(int startsAllowed)
{
    startsBeforeFailure = startsAllowed < 0 ? -1 : startsAllowed;
}
