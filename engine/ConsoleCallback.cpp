// The console progress bar of a save without a window.
#include "engine/PhotoEngine.h"

#include <cstdio>
#include <string>

void ConsoleCallback(void* engine, float percent)
{
    constexpr int kBarWidth = 70;
    // Outside the callback's 0..100 (NaN included) the bar stays in its frame.
    if (!(percent >= 0.0f))
        percent = 0.0f;
    if (percent > 100.0f)
        percent = 100.0f;
    const int filled = int(kBarWidth * double(percent) / 100.0);

    std::string line = "[";
    for (int i = 0; i < kBarWidth; ++i)
        line += i < filled ? '=' : i == filled ? '>' : ' ';
    line += "] " + std::to_string(int(percent)) + " %\r";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    if (engine)
        static_cast<PhotoEngine*>(engine)->consoleBarDrawn = true;
}

void EndConsoleBar()
{
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
