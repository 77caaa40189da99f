// Paths of the exported interface arrive as wide texts (UTF-32 on Linux) and
// are used as UTF-8 file names. The conversion does not depend on the
// process locale: a locale-dependent narrowing turns every character it
// cannot map into one byte, so different folders would collapse into one
// name and files would land where the caller never asked.
#pragma once

#include <string>

struct NarrowedPath {
    // UTF-8 text. Characters that are not Unicode scalar values (surrogates,
    // values above 0x10FFFF, negative values) appear as U+FFFD, so the text
    // can still be shown in a message; such a path must not be used.
    std::string text;
    bool valid = true;
};

// Null gives an empty, valid text.
NarrowedPath narrowWidePath(const wchar_t* path);
