// RowWorkers: a small pool of threads that the tiled prediction owns for one
// run. The host-side steps of a tile (filling it, shrinking it, enlarging the
// network's output) are memory-bound loops over rows, and the device waits
// for them on every tile; they split their rows among the workers.
// Every row is computed exactly as a single thread computes it, so results
// do not depend on the number of workers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class RowWorkers {
public:
    // The most workers a run uses; more rarely help memory-bound loops.
    static constexpr unsigned kMaxWorkers = 8;

    // `count` workers in all, the calling thread included; 0 takes the
    // machine's hardware threads, at most kMaxWorkers. Threads that cannot
    // be started leave fewer workers, down to the calling thread alone.
    explicit RowWorkers(unsigned count = 0);
    ~RowWorkers();
    RowWorkers(const RowWorkers&) = delete;
    RowWorkers& operator=(const RowWorkers&) = delete;

    unsigned count() const { return unsigned(threads_.size()) + 1; }

    // Calls body(begin, end) on consecutive ranges that cover [0, rows), one
    // range per worker (the calling thread takes the first), and returns
    // when every range is done. An exception thrown by a body is rethrown
    // here once all are done.
    void forRows(int64_t rows, const std::function<void(int64_t begin, int64_t end)>& body);

private:
    struct Job {
        const std::function<void(int64_t, int64_t)>* body = nullptr;
        int64_t rows = 0;
        unsigned parts = 0;
    };

    void work(unsigned index);
    void runPart(const Job& job, unsigned part);

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    Job job_;                 // guarded by mutex_
    uint64_t generation_ = 0; // guarded by mutex_
    unsigned pending_ = 0;    // guarded by mutex_
    bool stopping_ = false;   // guarded by mutex_
    std::exception_ptr error_; // guarded by mutex_
};

// workers->forRows(rows, body), or body(0, rows) on the calling thread when
// there are no workers.
void forRows(RowWorkers* workers, int64_t rows, const std::function<void(int64_t begin, int64_t end)>& body);
