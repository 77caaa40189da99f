#include "engine/TiledPredictionTurn.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

std::timed_mutex turn;
// The thread holding `turn`; a default id while nobody does.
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
    while (!stop()) {
        if (turn.try_lock_for(kStopCheckInterval)) {
            holder.store(std::this_thread::get_id());
            taken_ = owns_ = true;
            return;
        }
    }
}

TiledPredictionTurn::~TiledPredictionTurn()
{
    if (!owns_)
        return;
    holder.store(std::thread::id());
    turn.unlock();
}
