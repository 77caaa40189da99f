#include "engine/EngineDebugLog.h"

#include "utils/debug_log.h"
#include "utils/settings_store.h"

#include <cstddef>

namespace {

void addLines(const std::string* lines, size_t count)
{
    if (count == 0)
        return;
    try {
        if (getFromRegIntOr("AILayers", "logging", 0) == 0)
            return;
        for (size_t i = 0; i < count; ++i)
            addLineToTempLog("ailayers.log", lines[i]);
    } catch (...) {
        // Dropped, as the header says.
    }
}

} // namespace

void addToEngineDebugLog(const std::string& line)
{
    addLines(&line, 1);
}

void addToEngineDebugLog(const std::vector<std::string>& lines)
{
    addLines(lines.data(), lines.size());
}
