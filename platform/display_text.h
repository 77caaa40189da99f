// File names as text to show. A name on Linux is bytes; the window title and
// GTK's widgets take UTF-8 only (a name with other bytes made the save
// dialog open on an "Invalid file name" error and left the title invalid).
#pragma once

#include <string>

// `text` with every byte that is not part of valid UTF-8 shown as U+FFFD.
std::string displayableText(const std::string& text);
