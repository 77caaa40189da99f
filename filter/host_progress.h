// A progress callback in the shape of (context, two values it does not read,
// total, done), reporting to the host through the Globals it is given as
// context. Nothing in a filter run calls it: the run's own progress goes
// through filterProgressCallback (filter_run.h).
#pragma once

#include <cstdint>

// Reports done of total, both truncated to integers, to the progress
// procedure of `context`'s filter record (`context` is a Globals*). Nothing
// without a context, record or procedure, or when either value is not a
// number; values beyond 32 bits are reported as the nearest 32-bit value.
void progress_callback(void* context, int32_t unused1, int32_t unused2, double total, double done);
