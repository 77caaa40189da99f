// A PhotoCreator whose prediction runs report each tile to the test, which
// can hold a run at a tile, and a gate to hold it with. The runs themselves
// are the product's: the hook only wraps UpdateImage on the prediction
// thread (the forced call) and passes a progress callback of its own.
#pragma once

#include "product/PhotoCreator.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace engine_test {

// A one-way signal between threads. Waits give up after a minute, so a
// broken test fails instead of hanging.
class Gate {
public:
    void open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [this] { return open_; });
    }
    void close()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Holds a run at a tile, on its thread, until `status` leaves Running (what a
// stop or a reload sets, which wakes no condition); gives up after a minute.
inline void waitWhileRunning(const std::atomic<EngineStatus>& status)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (status.load() == EngineStatus::Running && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class HookedCreator : public PhotoCreator {
public:
    HookedCreator() : PhotoCreator(false) {}

    // On the prediction thread, before each tile and with 100 at the end.
    std::function<void(float percent)> onTile;
    // Holds each run at its first tile: `reached` opens there, and the run
    // goes on once `release` is open. Both must outlive the runs.
    void holdAtFirstTile(Gate& reached, Gate& release)
    {
        onTile = [&reached, &release](float percent) {
            if (percent == 0.0f) {
                reached.open();
                release.wait();
            }
        };
    }
    // On the prediction thread, before the product's UpdateImage runs.
    std::function<void(HookedCreator&)> beforeRun;
    bool throwInRun = false;
    std::atomic<int> runs{0};
    // Runs that ended with their prediction made and drawn.
    std::atomic<int> completedRuns{0};

    // Percentages of every run, in order, each run starting with 0.
    std::vector<float> percents()
    {
        std::lock_guard<std::mutex> lock(percentsMutex_);
        return percents_;
    }
    void clearPercents()
    {
        std::lock_guard<std::mutex> lock(percentsMutex_);
        percents_.clear();
    }

    void UpdateImage(bool display, ProgressCallback callback, bool force) override
    {
        if (!force) {
            PhotoCreator::UpdateImage(display, callback, force);
            return;
        }
        ++runs;
        if (throwInRun)
            throw std::runtime_error("boom");
        if (beforeRun)
            beforeRun(*this);
        PhotoCreator::UpdateImage(display, &HookedCreator::tileReport, force);
        if (processed.load())
            ++completedRuns;
    }

private:
    static void tileReport(void* context, float percent)
    {
        HookedCreator& self = *static_cast<HookedCreator*>(context);
        {
            std::lock_guard<std::mutex> lock(self.percentsMutex_);
            self.percents_.push_back(percent);
        }
        if (self.onTile)
            self.onTile(percent);
    }

    std::mutex percentsMutex_;
    std::vector<float> percents_;
};

} // namespace engine_test
