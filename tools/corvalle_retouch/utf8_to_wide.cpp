/*
 * Decodes UTF-8 into a UTF-32 wide string one sequence at a time. The whole text is rejected at
 * the first invalid sequence.
 */
#include "tools/corvalle_retouch/utf8_to_wide.h"

#include <cstdint>

static_assert(sizeof(wchar_t) == 4, "wide texts are UTF-32");

std::optional<std::wstring> utf8ToWide(const std::string& text)
{
    std::wstring wide;
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t lead = uint8_t(text[i]);
        int length = 0;
        uint32_t c = 0;
        uint32_t smallest = 0;
        // The lead byte fixes the sequence length, its payload bits and the smallest value that
        // length may encode. A stray continuation byte matches no branch.
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
            smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
            smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
            smallest = 0x10000;
        } else {
            return std::nullopt;
        }
        if (text.size() - i < size_t(length))
            return std::nullopt;
        for (int k = 1; k < length; ++k) {
            const uint8_t next = uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
            c = (c << 6) | (next & 0x3F);
        }
        // Rejects overlong forms, such as C0 80, which decodes to 0, below that length's minimum
        // of 0x80. It also rejects surrogates and values past Unicode's range.
        if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return std::nullopt;
        wide += wchar_t(c);
        i += size_t(length);
    }
    return wide;
}
