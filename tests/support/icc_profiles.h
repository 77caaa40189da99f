// ICC profiles for tests that check a profile travels from a photo into the
// files saved from it.
#pragma once

#include <vector>

namespace testing_support {

// Little CMS's built-in sRGB profile as bytes.
std::vector<unsigned char> srgbProfileBytes();

} // namespace testing_support
