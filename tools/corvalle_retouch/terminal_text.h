// Text for the terminal from file names, which may hold control characters:
// an escape sequence in a name would otherwise recolour, move or retitle the
// user's terminal, and a line feed would break the message in two.
#pragma once

#include <string>

// `text` with every control character but the line feed (C0 and DEL) shown
// as "?".
std::string terminalText(const std::string& text);
