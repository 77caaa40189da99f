// The editor's lines in the inference engine's debug log ("ailayers.log"),
// written only while the log's switch, the setting "logging" of "AILayers",
// is on.
#pragma once

#include <string>
#include <vector>

// Appends the line, or the lines with the switch read once for all of them.
// A log that cannot be written, or a switch that cannot be read, loses them,
// nothing more; never throws.
void addToEngineDebugLog(const std::string& line);
void addToEngineDebugLog(const std::vector<std::string>& lines);
