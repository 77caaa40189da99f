/*
 * Converts a null-terminated UTF-32 wide string to UTF-8 one code point at a time, writing U+FFFD
 * and marking the result invalid for anything that is not a scalar value.
 */
#include "filter/wide_path.h"

#include <cstdint>

namespace {

constexpr uint32_t replacementCharacter = 0xFFFD;

bool isScalarValue(uint32_t c)
{
    // Surrogates (0xD800 to 0xDFFF) are UTF-16 code units and have no UTF-8 form.
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

void appendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        // Two bytes hold up to 11 bits: 0xE9 gives 0xC3 0xA9.
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        // Four bytes hold 21 bits, which is enough for 0x10FFFF, the highest value isScalarValue
        // lets through.
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

static_assert(sizeof(wchar_t) == 4, "wide paths are UTF-32");

NarrowedPath narrowWidePath(const wchar_t* path)
{
    NarrowedPath result;
    if (!path)
        return result;
    for (const wchar_t* p = path; *p != L'\0'; ++p) {
        // wchar_t is signed here: a negative value becomes a huge one and is
        // refused with the values above 0x10FFFF.
        const uint32_t c = uint32_t(*p);
        if (isScalarValue(c)) {
            appendUtf8(result.text, c);
        } else {
            // Conversion goes on after a bad character, so the whole path can still be shown in a
            // message.
            result.valid = false;
            appendUtf8(result.text, replacementCharacter);
        }
    }
    return result;
}
