// Copying a text into a caller's buffer of the facade's information calls.
#pragma once

#include <cstring>
#include <string>

// Callers provide at least 1000 bytes: at most 999 characters and a zero are
// written. A null buffer receives nothing.
inline void copyTextOut(const std::string& text, char* buffer)
{
    constexpr size_t maxCharacters = 999;
    if (!buffer)
        return;
    const size_t length = text.size() < maxCharacters ? text.size() : maxCharacters;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}
