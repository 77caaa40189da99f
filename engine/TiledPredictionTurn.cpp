#include "engine/TiledPredictionTurn.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

std::mutex turnMutex;
std::condition_variable turnReleased;
bool turnHeld = false; // guarded by turnMutex
// The thread holding the turn; a default id while nobody does.
std::atomic<std::thread::id> holder{};

// How often a waiting engine looks at its stop condition.
constexpr std::chrono::milliseconds kStopCheckInterval{10};

} // namespace

TiledPredictionTurn::TiledPredictionTurn(const std::function<bool()>& stop)
{
    if (holder.load() == std::this_thread::get_id()) {
        taken_ = true;
        return;
    }
    std::unique_lock<std::mutex> lock(turnMutex);
    while (turnHeld) {
        if (stop())
            return;
        turnReleased.wait_for(lock, kStopCheckInterval);
    }
    turnHeld = true;
    holder.store(std::this_thread::get_id());
    taken_ = owns_ = true;
}

TiledPredictionTurn::~TiledPredictionTurn()
{
    if (!owns_)
        return;
    {
        std::lock_guard<std::mutex> lock(turnMutex);
        turnHeld = false;
        holder.store(std::thread::id());
    }
    turnReleased.notify_all();
}
