// Timing of a benchmark's body: one untimed call first (page faults,
// first-use costs), then timed calls; `between` runs untimed after each. And
// the steady clock's time since a start and the process's CPU time, for
// benchmarks that time their own steps.
#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <vector>

// The middle of `values` (the upper one of an even count); -1 when there
// are none.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1.0 : values[values.size() / 2];
}

struct RunTimes {
    double median = 0.0; // milliseconds
    double fastest = 0.0;
};

inline RunTimes timeRuns(int runs, const std::function<void()>& body, const std::function<void()>& between = [] {})
{
    body();
    between();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        const auto stop = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
        between();
    }
    return {median(times), *std::min_element(times.begin(), times.end())};
}

inline double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// CPU time of every thread of the process so far, in milliseconds: on a
// shared machine the work a step asks for, whatever else runs.
inline double processCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1.0e6;
}

inline double medianMilliseconds(int runs, const std::function<void()>& body,
                                 const std::function<void()>& between = [] {})
{
    return timeRuns(runs, body, between).median;
}
