/*
 * Joins several texts into one line, and counts and shortens UTF-8 text by characters rather than
 * bytes. A character starts at every byte that is not a continuation byte, so a cut made at such a
 * start keeps multi-byte characters whole.
 */
#include "engine/one_line.h"

#include <sstream>

std::string onOneLine(const std::vector<std::string>& texts)
{
    std::string joined;
    for (const std::string& text : texts) {
        std::istringstream lines(text);
        std::string line;
        // getline splits at '\n' only; a '\r' left from a CRLF ending is trimmed below with the
        // spaces and tabs.
        while (std::getline(lines, line)) {
            const size_t first = line.find_first_not_of(" \t\r");
            if (first == std::string::npos)
                continue;
            const size_t last = line.find_last_not_of(" \t\r");
            // The separator goes only between kept lines, so blank lines add none.
            if (!joined.empty())
                joined += "; ";
            joined += line.substr(first, last - first + 1);
        }
    }
    return joined;
}

namespace {

// Byte offsets at which the characters of `text` begin.
std::vector<size_t> characterStarts(const std::string& text)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    return starts;
}

} // namespace

size_t characterCount(const std::string& text)
{
    return characterStarts(text).size();
}

std::string shortenedInTheMiddle(const std::string& text, size_t characters)
{
    const std::vector<size_t> starts = characterStarts(text);
    if (starts.size() <= characters || characters < 3)
        return text;
    // With 10 characters: tail 4, head 5, plus the marker makes 10.
    const size_t tail = (characters - 1) / 2;
    const size_t head = characters - 1 - tail;
    return text.substr(0, starts[head]) + "\xE2\x80\xA6" + text.substr(starts[starts.size() - tail]);
}

std::string toastPath(const std::string& path)
{
    constexpr size_t kToastPathCharacters = 300;
    return shortenedInTheMiddle(path, kToastPathCharacters);
}
