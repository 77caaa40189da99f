// Debug log: time-stamped entries appended to one file in the temporary
// folder ($CORVALLE_LOG_DIR, else /tmp). It sits below every part that
// writes to it (the inference engine's layers, runtime, back-end and facade,
// and the editor), so none of them reaches upwards for it. Callers write only
// when their logging switch is on; a failed write is dropped silently.
#pragma once

#include <ctime>
#include <string>

void addLineToTempLog(std::string fileName, std::string text);

// One entry: "Y-M-D h:m:s text\n\n", plain decimals, month counted from 0.
std::string formatLogEntry(const std::tm& localTime, const std::string& text);
// Full path of a log file of that name.
std::string tempLogPath(const std::string& fileName);
