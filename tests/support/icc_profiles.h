// ICC profiles for tests that check a profile travels from a photo into the
// files saved from it.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// Little CMS's built-in sRGB profile as bytes.
std::vector<unsigned char> srgbProfileBytes();
// The same profile under another description (its name as tools show it).
std::vector<unsigned char> srgbProfileBytesDescribedAs(const std::string& description);
// A grey profile (gamma 2.2), as a grey photo may carry.
std::vector<unsigned char> greyProfileBytes();

} // namespace testing_support
