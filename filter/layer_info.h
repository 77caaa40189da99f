// Counts of what the host's document holds. Nothing in a filter run calls
// them.
#pragma once

#include "filter/Globals.h"

#include <cstdint>

// The document's target composite channels, or its alpha channels when it
// describes no composite. 0 without a document description.
int16_t NumberOfChannels(const Globals* globals);

// The document's layer descriptions. 0 without a document description.
int16_t NumberOfLayers(const Globals* globals);
