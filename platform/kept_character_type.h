// The program's character-type locale, given back when this goes.
//
// GLFW's X11 start sets LC_CTYPE from the environment when it finds "C" (for
// its input method) and leaves it so: a host's tolower and mbstowcs,
// FreeImage's extension checks among them, would follow the desktop's
// language from then on. Whatever starts GLFW for the plug-in holds one of
// these across the start and the work that follows.
#pragma once

#include <clocale>
#include <string>

class KeptCharacterType {
public:
    KeptCharacterType()
    {
        const char* current = std::setlocale(LC_CTYPE, nullptr);
        kept_ = current ? current : "";
    }
    ~KeptCharacterType()
    {
        if (!kept_.empty())
            std::setlocale(LC_CTYPE, kept_.c_str());
    }
    KeptCharacterType(const KeptCharacterType&) = delete;
    KeptCharacterType& operator=(const KeptCharacterType&) = delete;

private:
    std::string kept_;
};
