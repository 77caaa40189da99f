// A private X display for window tests: each test process starts its own
// Xvfb, so window tests run in parallel (ctest -j) without a shared
// xvfb-run and never touch the desktop of the person running them.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

// Starts this process's Xvfb on first use (on a free display it picks
// itself, 1600 x 1000 x 24, GLX on, no TCP) and points DISPLAY at it. The
// server ends with the process, also when the process dies. False, with the
// reason in `why`, when Xvfb cannot start.
bool usePrivateDisplay(std::string* why = nullptr);

// The private display's name (":N"); empty before it started.
std::string privateDisplayName();

} // namespace testing_support

// Skips the test, with the reason, when no private display can start.
#define CORVALLE_REQUIRE_PRIVATE_DISPLAY()                                                                   \
    do {                                                                                                     \
        std::string privateDisplayFailure_;                                                                  \
        if (!testing_support::usePrivateDisplay(&privateDisplayFailure_))                                    \
            GTEST_SKIP() << "no private X display, Xvfb could not start: " << privateDisplayFailure_;         \
    } while (0)
