// Which file formats a retouched photo is saved in. The output is a colour
// photo (8-bit RGB, 8-bit RGBA for PNG, 16-bit RGB(A) for TIFF); a format
// that cannot hold it (GIF and other palette-only formats, the grey and
// black-and-white PNM variants, float-only formats) must be refused before
// the photo is computed, not after.
#pragma once

#include <string>

// True when the retouched photo is written in `format` (a FREE_IMAGE_FORMAT).
bool formatHoldsRetouchedPhoto(int format);

// Why a photo cannot be saved under `path`, judged from its extension alone:
// no extension FreeImage knows, or a format that is not written. The text
// lists the formats that are written. Empty when the format is fine.
std::string saveFormatProblem(const std::string& path);

// "PNG (.png), JPEG (.jpg), ...": the formats written, for messages.
std::string writtenFormatsText();

// "; the formats written are PNG (.png), ...": how saveFormatProblem's text
// ends, so that a message naming several refusals can say it once.
std::string writtenFormatsNote();
