// Paces the editor's frames to the display's refresh. Swapping buffers does
// not wait for a refresh everywhere (under Xvfb it returns at once and a
// loop would draw hundreds of frames a second), so the window waits for the
// next refresh itself.
#pragma once

// Seconds on a steady clock, and sleeping until a time on it. Tests pass a
// clock of their own, so pacing is checked without timing anything.
class FrameClock {
public:
    virtual ~FrameClock() = default;
    virtual double now() = 0;
    virtual void sleepUntil(double time) = 0;
};

class SteadyFrameClock : public FrameClock {
public:
    double now() override;
    void sleepUntil(double time) override;
};

// Seconds between refreshes for a refresh rate in Hz; 60 Hz when unknown (0
// or less).
double refreshPeriod(int refreshRateHz);

class FramePacer {
public:
    FramePacer(FrameClock& clock, double period);
    // Waits until one period after the previous frame's slot. A frame that
    // ran late starts the next slot from now, so the window never races to
    // catch up.
    void waitForNextFrame();
    double period() const { return period_; }

private:
    FrameClock& clock_;
    double period_;
    double slot_;
};
