// Starting the short-lived worker threads of the CPU blend, the mask overlay
// and the display resize. A thread the system refuses is reported, never
// allowed to end the process.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

// Every pool has ten workers over equal parts of its items (pixels or
// display rows): part i is [begin, end), the tenth part rounded up; a part
// that would start at or past the end is empty (begin = end = count).
constexpr int kWorkerCount = 10;

struct WorkerRange {
    std::uint64_t begin;
    std::uint64_t end;
};

inline WorkerRange WorkerRangeOf(int worker, std::uint64_t count)
{
    const std::uint64_t part = (count + kWorkerCount - 1) / kWorkerCount;
    const std::uint64_t begin = std::uint64_t(worker) * part;
    const std::uint64_t end = begin + part;
    return {begin < count ? begin : count, end < count ? end : count};
}

// Starts `body` on a new thread held by `thread`. False (and `thread` null)
// when the thread cannot be created.
bool StartWorkerThread(std::unique_ptr<std::thread>& thread, std::function<void()> body);

// Joins `thread` when it runs.
void JoinWorkerThread(std::unique_ptr<std::thread>& thread);

// Test hook: after `startsAllowed` more successful starts on the calling
// thread, every further start on it fails as if the system had refused the
// thread; a negative value turns the failures off. Per calling thread, so
// tests running side by side do not see each other's setting.
void FailWorkerStartsAfterForTesting(int startsAllowed);
