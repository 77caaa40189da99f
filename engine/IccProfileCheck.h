// The structure of an ICC profile a photo brings along.
//
// Little CMS opens profiles whose structure is damaged: one cut short of the
// length its header gives, with a tag past its end, of a class or connection
// space that cannot describe a photo, with a rendering intent that does not
// exist. Kept, such a profile made every PNG save of the photo fail (libpng
// refuses it) and went into JPEG, TIFF and WebP files damaged. Flaws libpng
// alone minds (an illuminant a little off D50, a tag not on a 4-byte
// boundary) leave the profile for the other formats: a PNG is then written
// without it.
#pragma once

#include <cstddef>
#include <string>

// Why the `size` bytes at `profile` are not a profile a saved file may
// carry ("its header gives 592 bytes"), or empty when their structure is
// sound. Only the header and tag table are read.
std::string iccProfileFlaw(const unsigned char* profile, size_t size);

// The length of the profile at `profile`: the length its header gives when
// the bytes run past it (some writers pad a profile), else `size`.
size_t iccProfileLength(const unsigned char* profile, size_t size);
