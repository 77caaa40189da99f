/*
 * Turns an image file into a TestDocument of sample planes, and writes such a document back as an
 * image file. Both directions pass through RGBA floats. loadDocument reads pixels top row first
 * and maps each one to the requested mode and depth with toSample. It then adds transparency, a
 * layer mask, a selection and an ICC profile as the options ask. saveDocument reverses the mode
 * mapping with fromSample. It writes the deepest pixel type the target format can export, falling
 * back to 8 bits.
 */
#include "tools/filter_host/document_files.h"

#include "tools/corvalle_retouch/image_file_format.h"
#include "utils/image_format_from_name.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

namespace filter_host {
namespace {

using tool_images::Bitmap;

Bitmap loadBitmap(const std::string& path)
{
    const FREE_IMAGE_FORMAT format = tool_images::readableFormat(path);
    // An unknown format gives a null Bitmap without any load attempt. Loads use flag 0, so a JPEG
    // is not turned by its EXIF orientation.
    return format == FIF_UNKNOWN ? nullptr : tool_images::loadQuietly(format, path, 0);
}

// A float in 0..1, NaN (a float file's hole) as 0: std::clamp passes NaN
// on, and its conversion to an integer sample is undefined.
double unitValue(float value)
{
    return std::isnan(value) ? 0.0 : std::clamp(double(value), 0.0, 1.0);
}

// A float 0..1 (or more, at 32 bits) as a sample of the depth.
double toSample(float value, int depth)
{
    // A 32-bit document stores each float as it is, unclamped and unrounded, so values above 1
    // survive.
    if (depth == 32)
        return value;
    // Clamps to 0..1, scales by fullSample(depth) and rounds half up: floor(x + 0.5) maps 2.5 to
    // 3.
    return std::floor(unitValue(value) * fullSample(depth) + 0.5);
}

float fromSample(double sample, int depth)
{
    return float(sample / fullSample(depth));
}

// The image's pixels as RGBA floats, top row first. A float image is read as
// it is: FreeImage's conversion clamps to [0, 1], and a 32-bit document holds
// values beyond.
std::vector<FIRGBAF> rgbaPixels(FIBITMAP* bitmap)
{
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
    Bitmap converted;
    FIBITMAP* source = bitmap;
    if (type != FIT_RGBF && type != FIT_RGBAF) {
        converted.reset(FreeImage_ConvertToRGBAF(bitmap));
        // A failed conversion returns an empty vector, which callers treat as an unreadable image.
        if (!converted)
            return {};
        source = converted.get();
    }
    // After a conversion the source is RGBAF, so the three-channel path runs only for an RGBF
    // input. That path sets alpha to 1.
    const bool withoutAlpha = FreeImage_GetImageType(source) == FIT_RGBF;
    const int width = int(FreeImage_GetWidth(source));
    const int height = int(FreeImage_GetHeight(source));
    std::vector<FIRGBAF> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const BYTE* line = FreeImage_GetScanLine(source, height - 1 - y);
        FIRGBAF* row = pixels.data() + ptrdiff_t(y) * width;
        for (int x = 0; x < width; ++x) {
            if (withoutAlpha) {
                const FIRGBF& rgb = reinterpret_cast<const FIRGBF*>(line)[x];
                row[x] = FIRGBAF{rgb.red, rgb.green, rgb.blue, 1.0f};
            } else {
                row[x] = reinterpret_cast<const FIRGBAF*>(line)[x];
            }
        }
    }
    return pixels;
}

std::optional<Plane> loadSelection(const std::string& path, int width, int height, std::string& error)
{
    Bitmap bitmap = loadBitmap(path);
    if (!bitmap) {
        error = "cannot read the selection " + path;
        return std::nullopt;
    }
    // The size is checked before any conversion, so a mismatched selection costs no pixel work.
    if (int(FreeImage_GetWidth(bitmap.get())) != width || int(FreeImage_GetHeight(bitmap.get())) != height) {
        error = "the selection " + path + " is not the size of the image";
        return std::nullopt;
    }
    const std::vector<FIRGBAF> pixels = rgbaPixels(bitmap.get());
    Plane plane(width, height, 8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const FIRGBAF& p = pixels[size_t(y) * size_t(width) + size_t(x)];
            // Stores the luma with Rec. 601 weights as an 8-bit sample, whatever the document's
            // depth. Pure red gives 0.299 before scaling.
            plane.setSample(x, y, toSample(0.299f * p.red + 0.587f * p.green + 0.114f * p.blue, 8));
        }
    return plane;
}

// The bytes as they are: the file may hold anything a host might hand over.
// A profile is a few kilobytes; a file past any real profile's size is
// refused rather than read whole.
std::optional<std::vector<unsigned char>> readProfileFile(const std::string& path)
{
    constexpr std::streamoff largestProfile = 64 << 20;
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.seekg(0, std::ios::end))
        return std::nullopt;
    const std::streamoff size = in.tellg();
    // A negative tellg means failure. seekg(0) rewinds to the start before the read.
    if (size < 0 || size > largestProfile || !in.seekg(0))
        return std::nullopt;
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<TestDocument> loadDocument(const std::string& path, const DocumentOptions& options,
                                         std::string& error)
{
    // Checked before loading, so an unsupported depth fails without reading the file.
    if (options.depth != 8 && options.depth != 16 && options.depth != 32) {
        error = "the depth must be 8, 16 or 32";
        return std::nullopt;
    }
    Bitmap bitmap = loadBitmap(path);
    // A failed load and a failed conversion both end as empty pixels and get one error message.
    const std::vector<FIRGBAF> pixels = bitmap ? rgbaPixels(bitmap.get()) : std::vector<FIRGBAF>();
    if (pixels.empty()) {
        error = "cannot read the image " + path;
        return std::nullopt;
    }

    TestDocument document;
    document.width = int(FreeImage_GetWidth(bitmap.get()));
    document.height = int(FreeImage_GetHeight(bitmap.get()));
    document.depth = options.depth;
    document.mode = options.mode;
    // Grey uses one plane, RGB three, and any other mode four.
    const int planes = options.mode == ColourMode::grey ? 1 : options.mode == ColourMode::rgb ? 3 : 4;
    document.colour.assign(size_t(planes), Plane(document.width, document.height, options.depth));
    if (options.transparency)
        document.transparency = Plane(document.width, document.height, options.depth);
    for (int y = 0; y < document.height; ++y)
        for (int x = 0; x < document.width; ++x) {
            const FIRGBAF& p = pixels[size_t(y) * size_t(document.width) + size_t(x)];
            const float rgb[3] = {p.red, p.green, p.blue};
            if (options.mode == ColourMode::grey) {
                document.colour[0].setSample(x, y, toSample(0.299f * p.red + 0.587f * p.green + 0.114f * p.blue,
                                                            options.depth));
            } else {
                for (int c = 0; c < 3; ++c)
                    document.colour[size_t(c)].setSample(
                        x, y, toSample(options.mode == ColourMode::rgb ? rgb[c] : 1.0f - rgb[c], options.depth));
            }
            if (document.transparency)
                document.transparency->setSample(x, y, toSample(p.alpha, options.depth));
        }

    if (options.layerMask) {
        Plane mask(document.width, document.height, options.depth);
        for (int y = 0; y < document.height; ++y)
            for (int x = 0; x < document.width; ++x)
                mask.setSample(x, y, fullSample(options.depth));
        document.layerMask = std::move(mask);
    }
    // A selection file takes precedence over a pattern name. Either failure aborts the whole load
    // with its message.
    if (!options.selectionFile.empty()) {
        document.selection = loadSelection(options.selectionFile, document.width, document.height, error);
        if (!document.selection)
            return std::nullopt;
    } else if (!options.selectionPattern.empty()) {
        document.selection = selectionPattern(options.selectionPattern, document.width, document.height);
        if (!document.selection) {
            error = "no selection pattern named " + options.selectionPattern;
            return std::nullopt;
        }
    }
    // An explicit profile file replaces any profile embedded in the image. The embedded profile is
    // copied only when it has data and a nonzero size.
    if (!options.iccProfileFile.empty()) {
        std::optional<std::vector<unsigned char>> profile = readProfileFile(options.iccProfileFile);
        if (!profile) {
            error = "cannot read the ICC profile " + options.iccProfileFile;
            return std::nullopt;
        }
        document.iccProfile = std::move(*profile);
    } else if (FIICCPROFILE* profile = FreeImage_GetICCProfile(bitmap.get());
               profile && profile->data && profile->size > 0) {
        const unsigned char* bytes = static_cast<const unsigned char*>(profile->data);
        document.iccProfile.assign(bytes, bytes + profile->size);
    }
    return document;
}

bool saveDocument(const TestDocument& document, const std::string& path, std::string& error)
{
    const FREE_IMAGE_FORMAT format = imageFormatFromName(path);
    if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsWriting(format)) {
        error = "no image format for " + path;
        return false;
    }
    const bool alpha = document.transparency.has_value();
    FREE_IMAGE_TYPE type = FIT_BITMAP;
    // 16-bit and 32-bit documents use FreeImage's 16-bit or float types only when the format can
    // export the needed variant, with or without alpha. Otherwise, and always for 8 bits, the
    // document is written as an 8-bit bitmap.
    if (document.depth == 16 && FreeImage_FIFSupportsExportType(format, alpha ? FIT_RGBA16 : FIT_RGB16))
        type = alpha ? FIT_RGBA16 : FIT_RGB16;
    else if (document.depth == 32 && FreeImage_FIFSupportsExportType(format, alpha ? FIT_RGBAF : FIT_RGBF))
        type = alpha ? FIT_RGBAF : FIT_RGBF;
    // Bits per pixel follow the type: 24 or 32 for an 8-bit bitmap, 48 or 64 for 16 bits, 96 or
    // 128 for floats.
    const int bpp = type == FIT_BITMAP ? (alpha ? 32 : 24) : type == FIT_RGB16 ? 48 : type == FIT_RGBA16 ? 64
                                                              : type == FIT_RGBF ? 96 : 128;
    Bitmap bitmap(FreeImage_AllocateT(type, document.width, document.height, bpp));
    if (!bitmap) {
        error = "no memory for the result";
        return false;
    }

    const int w = document.width;
    const int h = document.height;
    for (int y = 0; y < h; ++y) {
        BYTE* line = FreeImage_GetScanLine(bitmap.get(), h - 1 - y);
        for (int x = 0; x < w; ++x) {
            float rgba[4];
            for (int c = 0; c < 3; ++c) {
                // Grey reads plane 0 for all three channels, giving equal red, green and blue.
                const Plane& plane = document.colour[document.mode == ColourMode::grey ? 0 : size_t(c)];
                const float value = fromSample(plane.sample(x, y), document.depth);
                // Reverses the load's 1-minus mapping for CMYK documents.
                rgba[c] = document.mode == ColourMode::cmyk ? 1.0f - value : value;
            }
            rgba[3] = alpha ? fromSample(document.transparency->sample(x, y), document.depth) : 1.0f;
            if (type == FIT_BITMAP) {
                // FI_RGBA_RED and its siblings give each channel's byte offset in FreeImage's byte
                // order for the platform.
                BYTE* pixel = line + x * (bpp / 8);
                pixel[FI_RGBA_RED] = BYTE(toSample(rgba[0], 8));
                pixel[FI_RGBA_GREEN] = BYTE(toSample(rgba[1], 8));
                pixel[FI_RGBA_BLUE] = BYTE(toSample(rgba[2], 8));
                if (alpha)
                    pixel[FI_RGBA_ALPHA] = BYTE(toSample(rgba[3], 8));
            } else if (type == FIT_RGB16 || type == FIT_RGBA16) {
                WORD* pixel = reinterpret_cast<WORD*>(line) + x * (alpha ? 4 : 3);
                for (int c = 0; c < (alpha ? 4 : 3); ++c)
                    pixel[c] = WORD(std::floor(unitValue(rgba[c]) * 65535.0 + 0.5));
            } else {
                float* pixel = reinterpret_cast<float*>(line) + x * (alpha ? 4 : 3);
                // Floats are copied unclamped, which keeps a 32-bit document's values beyond 1.
                std::copy(rgba, rgba + (alpha ? 4 : 3), pixel);
            }
        }
    }
    if (!FreeImage_Save(format, bitmap.get(), path.c_str(), 0)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace filter_host
