/*
 * Copies the text and replaces each byte below 0x20, other than the line feed, and each 0x7F byte
 * with a question mark.
 */
#include "tools/corvalle_retouch/terminal_text.h"

std::string terminalText(const std::string& text)
{
    std::string shown = text;
    for (char& c : shown) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n') || byte == 0x7F)
            c = '?';
    }
    return shown;
}
