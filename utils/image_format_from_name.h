// The image format a file name gives, the same in every locale. FreeImage
// compares a name's extension with its lists through the C library's
// tolower, which follows LC_CTYPE: under a Turkish locale tolower('I') is
// 'I' (UTF-8) or the dotless i (ISO-8859-9), so "PHOTO.TIF" named no format
// at all in a host running under tr_TR. FreeImage's extensions are all
// lower-case ASCII, so the extension reaches it lowered the ASCII way.
//
// Header only: the command-line tool and the filter host, which link none of
// the engine, ask for formats the same way; every user links FreeImage.
#pragma once

#include <FreeImage.h>

#include <string>

// The format FreeImage gives `path` by its extension, FIF_UNKNOWN when it
// knows none.
inline FREE_IMAGE_FORMAT imageFormatFromName(const std::string& path)
{
    // FreeImage takes what follows the last dot, or the whole name when
    // there is none; only that part is compared, so only it is lowered.
    const size_t dot = path.rfind('.');
    std::string extension = dot == std::string::npos ? path : path.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return FreeImage_GetFIFFromFilename(extension.c_str());
}
