// Shared by the files that define the exported functions.
#pragma once

#include "filter/Corvalle.h"

#include <string>

// Plain, unmangled and visible: the version script lists these names.
#define CORVALLE_EXPORT extern "C" __attribute__((visibility("default")))

// One line on standard output, flushed at once so it keeps its place among
// the engine's own output (progress bar, save header).
void printConsoleLine(const std::string& text);
