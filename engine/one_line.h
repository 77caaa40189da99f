// Messages of several lines (an engine's error text, the toasts a load
// raised) told on the one line a console message has.
#pragma once

#include <string>
#include <vector>

// The non-empty lines of `texts`, trimmed, joined with "; ".
std::string onOneLine(const std::vector<std::string>& texts);
