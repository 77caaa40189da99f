// The structure of an ICC profile a photo brings along, judged as libpng's
// PNG writer judges it.
//
// Little CMS opens profiles libpng will not store: one whose header gives
// another length than its bytes, with a tag past its end, of a class or
// connection space that cannot describe a photo. Kept, such a profile made
// every PNG save of the photo fail and went into JPEG, TIFF and WebP files
// damaged.
#pragma once

#include <cstddef>
#include <string>

// Why the `size` bytes at `profile` are not a profile a saved file may
// carry ("its header gives 592 bytes"), or empty when their structure is
// sound. Only the header and tag table are read.
std::string iccProfileFlaw(const unsigned char* profile, size_t size);
