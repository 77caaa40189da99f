// Frame pacing with an injected clock: which times the window sleeps until,
// never how long anything took.
#include "shell/frame_pacer.h"
#include "tests/support/window_test_run.h"

#include <gtest/gtest.h>

namespace {

using testing_support::InstantClock;

TEST(FramePacer, RefreshPeriodIsSixtyHertzWhenTheRateIsUnknown)
{
    EXPECT_DOUBLE_EQ(refreshPeriod(60), 1.0 / 60.0);
    EXPECT_DOUBLE_EQ(refreshPeriod(144), 1.0 / 144.0);
    EXPECT_DOUBLE_EQ(refreshPeriod(0), 1.0 / 60.0);
    EXPECT_DOUBLE_EQ(refreshPeriod(-1), 1.0 / 60.0);
}

TEST(FramePacer, SleepsUntilOneSlotAfterTheOtherWhenFramesAreQuick)
{
    InstantClock clock;
    const double start = clock.time;
    FramePacer pacer(clock, 0.02);
    for (int frame = 0; frame < 5; ++frame) {
        clock.time += 0.005; // the frame's own work
        pacer.waitForNextFrame();
    }
    ASSERT_EQ(clock.sleeps.size(), 5u);
    for (size_t i = 0; i < clock.sleeps.size(); ++i)
        EXPECT_NEAR(clock.sleeps[i], start + 0.02 * double(i + 1), 1e-9) << i;
}

TEST(FramePacer, ALateFrameStartsTheNextSlotFromNowWithoutABurst)
{
    InstantClock clock;
    const double start = clock.time;
    FramePacer pacer(clock, 0.02);
    clock.time += 0.07; // three and a half periods late
    pacer.waitForNextFrame();
    EXPECT_TRUE(clock.sleeps.empty());
    clock.time += 0.001;
    pacer.waitForNextFrame();
    ASSERT_EQ(clock.sleeps.size(), 1u);
    EXPECT_NEAR(clock.sleeps[0], start + 0.07 + 0.02, 1e-9) << "the late frames are not drawn in a burst";
}

} // namespace
