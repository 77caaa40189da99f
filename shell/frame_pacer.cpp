/*
 * Maps the steady clock to seconds as a double and back, and keeps a frame schedule in slot_.
 */
#include "shell/frame_pacer.h"

#include <chrono>
#include <thread>

double SteadyFrameClock::now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SteadyFrameClock::sleepUntil(double time)
{
    using namespace std::chrono;
    std::this_thread::sleep_until(steady_clock::time_point(duration_cast<steady_clock::duration>(duration<double>(time))));
}

double refreshPeriod(int refreshRateHz)
{
    return 1.0 / (refreshRateHz > 0 ? double(refreshRateHz) : 60.0);
}

FramePacer::FramePacer(FrameClock& clock, double period) : clock_(clock), period_(period), slot_(clock.now())
{
}

void FramePacer::waitForNextFrame()
{
    // Example: period 1/60, slot 10.000, now 10.010: the slot becomes 10.0167 and the wait is 6.7
    // ms; at now 10.020 the slot moves to 10.020 and there is no wait.
    slot_ += period_;
    const double now = clock_.now();
    if (now >= slot_) {
        slot_ = now;
        return;
    }
    clock_.sleepUntil(slot_);
}
