// The plug-in takes paths as UTF-32 texts and uses them as UTF-8 file names,
// so a path reaches the same file only when it is valid UTF-8 to begin with.
#pragma once

#include <optional>
#include <string>

// Null when `text` is not valid UTF-8 (stray or missing continuation bytes,
// overlong forms, surrogates, values above 0x10FFFF).
std::optional<std::wstring> utf8ToWide(const std::string& text);
