// Paths for the exported functions, which take them as wide texts.
#pragma once

#include <string>

namespace testing_support {

// The wide text of the UTF-8 path `utf8`, converted as corvalle-retouch
// converts the paths it is given: a test's folders lie under a temporary root
// that may hold any character, so widening byte by byte would hand the
// plug-in a different path. A path that is not valid UTF-8 throws
// std::invalid_argument (no test makes one by accident).
std::wstring widePath(const std::string& utf8);

} // namespace testing_support
