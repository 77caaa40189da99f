// Test documents from image files and back, with FreeImage.
#pragma once

#include "tools/filter_host/test_document.h"

#include <optional>
#include <string>

namespace filter_host {

struct DocumentOptions {
    int depth = 8; // 8, 16 or 32 bits per sample
    ColourMode mode = ColourMode::rgb;
    // The image's alpha becomes the layer's transparency (opaque without one).
    bool transparency = false;
    // The layer gets a mask (all white).
    bool layerMask = false;
    // A grey image of the same size whose levels are the selection, or a
    // generated pattern (selectionPattern in test_document.h).
    std::string selectionFile;
    std::string selectionPattern;
    // The document's ICC profile from this file, byte for byte (valid or
    // not), in place of the image's own.
    std::string iccProfileFile;
};

// The image at `path` as a document; nothing, with the reason in `error`,
// when it cannot be read or an option does not fit it. Grey documents take
// the image's luminance; CMYK documents the complement of its colours (black
// 0). The image's ICC profile comes along, unless a profile file is given.
std::optional<TestDocument> loadDocument(const std::string& path, const DocumentOptions& options,
                                         std::string& error);

// Writes the document's pixels (RGB, with alpha when it has transparency; a
// grey document as grey RGB, CMYK as its complement) at its depth where the
// file format allows (16-bit PNG or TIFF, 32-bit TIFF), else at 8 bits.
bool saveDocument(const TestDocument& document, const std::string& path, std::string& error);

} // namespace filter_host
