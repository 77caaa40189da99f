// Until the desktop's choosers are wired in, no file is ever chosen.
#include "shell/file_chooser.h"

std::vector<std::string> SelectImageFileMultiple(const std::string& /*filterName*/, const std::string& /*extensions*/)
{
    return {};
}
