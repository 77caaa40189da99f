// The ICC profile of a PNG file (its iCCP chunk). FreeImage's PNG loader in
// the library this project builds against hands back no profile, so a photo
// in a wide-gamut space would be saved as if it were sRGB.
#pragma once

#include <cstdio>
#include <vector>

// The decompressed profile of the PNG that `file` holds, read from the file's
// start; empty when it has none, or when the chunks before the image data are
// damaged or larger than a profile can reasonably be. The file position is
// left anywhere.
std::vector<unsigned char> pngIccProfile(FILE* file);
