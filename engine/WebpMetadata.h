// What FreeImage's WebP loader, in the library this project builds against,
// leaves out of a WebP: the orientation in its EXIF chunk. The loader decodes
// that chunk only when it opens like a JPEG's EXIF segment ("Exif\0\0"), which
// the WebP format does not ask for, so most cameras' and converters' files
// would be retouched and saved turned.
#pragma once

#include <cstdio>

// The EXIF "Orientation" (1..8) of the WebP that `file` holds, read from the
// file's start; 0 when it has no EXIF chunk, an odd tag, or a damaged or
// implausibly large chunk. The file position is left anywhere.
int webpExifOrientation(FILE* file);
