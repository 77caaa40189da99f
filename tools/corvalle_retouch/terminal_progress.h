// A progress bar for the photo being retouched, on standard error when that
// is a terminal (a log file gets no bar). The plug-in's progress callback has
// no context of ours, so the bar is one per process.
#pragma once

#include <string>

// Starts a bar labelled `label`; `enabled` false draws nothing.
void beginProgress(const std::string& label, bool enabled);
// The plug-in's progress callback: percent 0 to 100.
void reportProgress(void* context, float percent);
// Ends the bar's line, if one was drawn.
void endProgress();

// "[=====>    ]  42 %  label" with a bar of `width` characters, for tests.
std::string progressLine(float percent, int width, const std::string& label);
