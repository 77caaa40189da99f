// Opens a web address in the desktop's browser.
#pragma once

#include <string>

// Starts `xdg-open URL` (found on PATH) without a shell and without waiting
// for it: the address travels as one argument, never through a command line.
// False when it could not be started; the caller stays silent then, as a
// desktop without a browser is not an error of ours. Children that have ended
// are reaped by the next call.
bool openUrlInBrowser(const std::string& url);
