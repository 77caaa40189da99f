// File names in text for a terminal or a label: a name on Linux may hold any
// byte but "/" and zero. An escape sequence in it would recolour, move or
// retitle the user's terminal, and a line feed would break the one line a
// message or a label has in two. Such characters show as "?".
//
// Header only: the command-line tool, which links none of the libraries,
// shows its own names the same way.
#pragma once

#include <string>

enum class LineFeeds {
    Shown, // as "?", for one line
    Kept,  // for text of several lines
};

// `text` with every control character (C0 and DEL) shown as "?", line feeds
// too unless `lineFeeds` keeps them.
inline std::string controlCharactersShown(std::string text, LineFeeds lineFeeds = LineFeeds::Shown)
{
    for (char& c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 || byte == 0x7F) && !(c == '\n' && lineFeeds == LineFeeds::Kept))
            c = '?';
    }
    return text;
}
