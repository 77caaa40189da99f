// The editor window's frame counter: an unsigned 8-bit count, program-wide,
// that LoadWindow advances and that paces the steps of a save (a save's
// first step waits for the next multiple of 60, then one step runs per
// frame). Tests set it to check that pacing.
#pragma once

#include <cstdint>

uint8_t& windowFrameCounter();
