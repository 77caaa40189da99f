/*
 * Splits a row loop across a fixed set of threads. The constructor starts count - 1 threads that
 * sleep in work. forRows publishes a Job under the mutex, bumps generation_, wakes the threads and
 * runs part 0 on the calling thread. Each thread runs the part equal to its index, then decrements
 * pending_ once. forRows waits for zero, so the body pointer in the Job stays valid while any
 * thread uses it.
 */
#include "AILayers/row_workers.h"

#include <algorithm>
#include <system_error>

RowWorkers::RowWorkers(unsigned count)
{
    // hardware_concurrency may report 0, and the max keeps at least the calling thread.
    if (count == 0)
        count = std::max(1u, std::min(std::thread::hardware_concurrency(), kMaxWorkers));
    for (unsigned index = 1; index < count; ++index) {
        try {
            threads_.emplace_back(&RowWorkers::work, this, index);
        } catch (const std::system_error&) {
            break; // fewer workers: the rows are split among those there are
        }
    }
}

RowWorkers::~RowWorkers()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void RowWorkers::runPart(const Job& job, unsigned part)
{
    // Parts are cut by integer division. 10 rows in 3 parts give [0, 3), [3, 6) and [6, 10), which
    // are consecutive and cover every row.
    const int64_t begin = job.rows * part / job.parts;
    const int64_t end = job.rows * (part + 1) / job.parts;
    try {
        (*job.body)(begin, end);
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the first exception of a run is kept; later ones are dropped.
        if (!error_)
            error_ = std::current_exception();
    }
}

void RowWorkers::work(unsigned index)
{
    uint64_t seen = 0;
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_)
                return;
            seen = generation_;
            job = job_;
        }
        // A thread whose index is past the last part still decrements pending_, because pending_
        // was set to the count of all threads.
        if (index < job.parts)
            runPart(job, index);
        std::lock_guard<std::mutex> lock(mutex_);
        if (--pending_ == 0)
            done_.notify_one();
    }
}

void RowWorkers::forRows(int64_t rows, const std::function<void(int64_t begin, int64_t end)>& body)
{
    if (rows <= 0)
        return;
    const unsigned parts = unsigned(std::min<int64_t>(count(), rows));
    if (parts == 1) {
        body(0, rows);
        return;
    }
    Job job{&body, rows, parts};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = job;
        pending_ = unsigned(threads_.size());
        error_ = nullptr;
        ++generation_;
    }
    wake_.notify_all();
    runPart(job, 0);
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return pending_ == 0; });
        error = error_;
        error_ = nullptr;
    }
    if (error)
        std::rethrow_exception(error);
}

void forRows(RowWorkers* workers, int64_t rows, const std::function<void(int64_t begin, int64_t end)>& body)
{
    if (workers)
        workers->forRows(rows, body);
    else if (rows > 0)
        body(0, rows);
}
