#include "engine/one_line.h"

#include <sstream>

std::string onOneLine(const std::vector<std::string>& texts)
{
    std::string joined;
    for (const std::string& text : texts) {
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            const size_t first = line.find_first_not_of(" \t\r");
            if (first == std::string::npos)
                continue;
            const size_t last = line.find_last_not_of(" \t\r");
            if (!joined.empty())
                joined += "; ";
            joined += line.substr(first, last - first + 1);
        }
    }
    return joined;
}
