// Reading image files with FreeImage: a file opened once and checked to be a
// regular file, format detection, its header without the pixels, loading,
// and copying a float bitmap into an interleaved image with the top row
// first.
#pragma once

#include "engine/FreeImageLibrary.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

// JPEG_ACCURATE | JPEG_EXIFROTATE: a JPEG arrives upright and at full quality.
constexpr int kJpegLoadFlags = 0x0002 | 0x0008;

// An image's size and the bytes of its bitmap as decoded (width x height x
// bits per pixel / 8), known from its file's header.
struct DecodedSize {
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t bytes = 0;
};

// One image file, read through FreeImage's handle interface so that the file
// checked is the file read. Only a regular file is opened: a FIFO would block
// the first read for good, a device never ends, a folder is no image. The
// open itself never blocks.
class ImageFileReader {
public:
    explicit ImageFileReader(const std::string& path);
    ~ImageFileReader();
    ImageFileReader(const ImageFileReader&) = delete;
    ImageFileReader& operator=(const ImageFileReader&) = delete;

    // Empty when the file is open; else why not ("No such file or
    // directory", "it is not a regular file").
    const std::string& openError() const { return openError_; }

    // The FreeImage format from the file's signature, else from its name;
    // -1 (FIF_UNKNOWN) when neither tells, FreeImage cannot read that format
    // or the file is not open.
    int format();
    // Why the photo's samples cannot be taken, judged from the file's header
    // before FreeImage decodes it (its own words for such files mislead:
    // "Memory allocation failed"); empty when nothing is known against them.
    // So far only a TIFF's signed or 32-bit integer samples are refused.
    std::string sampleProblem(int format);
    // The decoded size from the file's header, before any pixel is decoded;
    // none when the format cannot give a header.
    std::optional<DecodedSize> decodedSize(int format);
    // The whole image in `format` with `flags`, from the file's start; null on
    // failure. A JPEG (with JPEG_EXIFROTATE), a TIFF, a PNG and a WebP arrive
    // turned upright as their orientation tags say, with their ICC profiles
    // (a PNG's read from its own chunks).
    FreeImageBitmap load(int format, int flags);

private:
    // What FreeImage leaves out of a TIFF's first directory (see the .cpp),
    // read through libtiff once per file: before decoding for the samples,
    // after it for the rest.
    struct TiffDirectory {
        int orientation = 0;
        bool zeroIsWhite = false;
        bool associatedAlpha = false;
        std::string sampleProblem;
    };
    const TiffDirectory& tiffDirectory();
    static TiffDirectory readTiffDirectory(FILE* file);

    // The file's header as a bitmap without pixels (size, type, bits per
    // pixel, metadata, profile); null when the format cannot give one.
    FreeImageBitmap loadHeader(int format);

    std::string openError_;
    FILE* file_ = nullptr;
    std::string path_;
    std::optional<TiffDirectory> tiffDirectory_;
};

// Loads the file with kJpegLoadFlags for JPEG and 0 for every other format;
// null when the format is unknown or unreadable or the load fails.
FreeImageBitmap loadImageFile(const std::string& path);

// Copies a FIT_RGBF (channels 3) or FIT_RGBAF (channels 4) bitmap into `out`,
// which holds width x height x channels floats. FreeImage keeps the bottom row
// first, so the rows are turned over. False when the bitmap has another type.
bool copyFloatRowsTopDown(FIBITMAP* bitmap, float* out, int channels);
