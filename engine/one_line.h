// Text told on one line: messages of several lines (an engine's error text,
// the toasts a load raised) on the one line a console message has, and
// names too long for the line they are shown on.
#pragma once

#include <string>
#include <vector>

// The non-empty lines of `texts`, trimmed, joined with "; ".
std::string onOneLine(const std::vector<std::string>& texts);

// The characters (UTF-8) of `text`.
size_t characterCount(const std::string& text);

// `text` when it has at most `characters` characters (UTF-8), otherwise its
// beginning and its end with "…" between, `characters` in all, so the end
// (a file's extension and number) stays in view.
std::string shortenedInTheMiddle(const std::string& text, size_t characters);

// A path in a toast's text: shortened in the middle to a few hundred
// characters, so that the reason after it stays within what a toast holds
// (a path thousands of bytes deep pushed it past the cut) and the file's
// name at its end stays in view.
std::string toastPath(const std::string& path);
