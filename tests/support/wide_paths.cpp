/*
 * Converts a UTF-8 path to wide text with the retouch tool's own converter, throwing where it
 * gives none.
 */
#include "tests/support/wide_paths.h"

#include "tools/corvalle_retouch/utf8_to_wide.h"

#include <stdexcept>

namespace testing_support {

std::wstring widePath(const std::string& utf8)
{
    std::optional<std::wstring> wide = utf8ToWide(utf8);
    if (!wide)
        throw std::invalid_argument("not a UTF-8 path: " + utf8);
    return *wide;
}

} // namespace testing_support
