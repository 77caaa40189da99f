#include "tools/corvalle_retouch/terminal_progress.h"

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int barWidth = 40;

struct ProgressState {
    bool enabled = false;
    bool drawn = false; // a bar is on a line not yet ended
    int lastPercent = -1;
    std::string label;
};

ProgressState& state()
{
    static ProgressState progress;
    return progress;
}

} // namespace

std::string progressLine(float percent, int width, const std::string& label)
{
    if (!(percent >= 0.0f))
        percent = 0.0f;
    if (percent > 100.0f)
        percent = 100.0f;
    const int filled = int(percent * float(width) / 100.0f);
    std::string line = "[";
    for (int i = 0; i < width; ++i)
        line += i < filled ? '=' : (i == filled ? '>' : ' ');
    char number[16];
    std::snprintf(number, sizeof(number), "] %3d %%  ", int(percent));
    return line + number + label;
}

void beginProgress(const std::string& label, bool enabled)
{
    ProgressState& progress = state();
    progress.enabled = enabled && isatty(STDERR_FILENO);
    progress.drawn = false;
    progress.lastPercent = -1;
    progress.label = label;
}

void reportProgress(void* /*context*/, float percent)
{
    ProgressState& progress = state();
    if (!progress.enabled)
        return;
    // Redrawn only when the whole percentage moves: the engine may report
    // far more often than a terminal needs.
    const int whole = std::isfinite(percent) ? int(percent) : 0;
    if (whole == progress.lastPercent)
        return;
    progress.lastPercent = whole;
    progress.drawn = true;
    std::fprintf(stderr, "\r%s", progressLine(percent, barWidth, progress.label).c_str());
    // A full bar ends its line: the plug-in tells why a computed photo could
    // not be written before this program has control again, and the reason
    // would follow the bar on its line.
    if (whole >= 100) {
        std::fputc('\n', stderr);
        progress.drawn = false;
    }
    std::fflush(stderr);
}

void endProgress()
{
    ProgressState& progress = state();
    if (progress.drawn)
        std::fputc('\n', stderr);
    progress.drawn = false;
    progress.enabled = false;
}
