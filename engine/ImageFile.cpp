#include "engine/ImageFile.h"

#include "engine/ExifOrientation.h"
#include "engine/ImageLibraryMessages.h"
#include "engine/PngMetadata.h"
#include "engine/WebpMetadata.h"
#include "utils/image_format_from_name.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace {

unsigned DLL_CALLCONV readFile(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    return unsigned(std::fread(buffer, size, count, static_cast<FILE*>(handle)));
}

unsigned DLL_CALLCONV writeNothing(void*, unsigned, unsigned, fi_handle)
{
    return 0;
}

int DLL_CALLCONV seekFile(fi_handle handle, long offset, int origin)
{
    return std::fseek(static_cast<FILE*>(handle), offset, origin);
}

long DLL_CALLCONV tellFile(fi_handle handle)
{
    return std::ftell(static_cast<FILE*>(handle));
}

FreeImageIO readOnlyIo()
{
    FreeImageIO io{};
    io.read_proc = &readFile;
    io.write_proc = &writeNothing;
    io.seek_proc = &seekFile;
    io.tell_proc = &tellFile;
    return io;
}

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it is
// dropped again once the file is known to be a regular one.
FILE* openRegularFile(const std::string& path, std::string& error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
        close(fd);
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    FILE* file = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? fdopen(fd, "rb") : nullptr;
    if (!file) {
        error = std::strerror(errno);
        close(fd);
    }
    return file;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// The file's first directory through libtiff, or null when libtiff cannot
// open it.
TiffHandle openTiff(FILE* file)
{
    const int fd = dup(fileno(file));
    if (fd < 0)
        return nullptr;
    TiffHandle tiff(lseek(fd, 0, SEEK_SET) == 0 ? TIFFFdOpen(fd, "photo", "rm") : nullptr);
    if (!tiff)
        close(fd);
    return tiff;
}

// Colours stored multiplied by their alpha divided by it again, in place, in
// a bitmap of four samples a pixel: the colours at `colours`, the alpha at
// `alphaAt`. A colour under alpha 0 is lost and stays 0; an integer one over
// its alpha (not a valid product) ends at full scale.
template <typename Sample>
void divideRowsByAlpha(FIBITMAP* bitmap, Sample full, const int (&colours)[3], int alphaAt)
{
    const unsigned width = FreeImage_GetWidth(bitmap), height = FreeImage_GetHeight(bitmap);
    for (unsigned y = 0; y < height; ++y) {
        auto* pixel = reinterpret_cast<Sample*>(FreeImage_GetScanLine(bitmap, int(y)));
        for (unsigned x = 0; x < width; ++x, pixel += 4) {
            const Sample alpha = pixel[alphaAt];
            if (!(alpha > Sample(0)) || alpha == full)
                continue;
            for (const int at : colours) {
                if constexpr (std::is_floating_point_v<Sample>) {
                    pixel[at] /= alpha;
                } else {
                    const uint64_t straight = (uint64_t(pixel[at]) * full + alpha / 2) / alpha;
                    pixel[at] = Sample(std::min<uint64_t>(straight, full));
                }
            }
        }
    }
}

// The RGBA bitmaps FreeImage makes of a TIFF's 8-, 16- and 32-bit float
// samples; any other keeps its samples as stored (8-bit grey with alpha
// arrives with a transparency table, which holds no alpha a pixel).
void divideByAlpha(FIBITMAP* bitmap)
{
    switch (FreeImage_GetImageType(bitmap)) {
    case FIT_BITMAP:
        if (FreeImage_GetBPP(bitmap) == 32)
            divideRowsByAlpha<BYTE>(bitmap, 255, {FI_RGBA_RED, FI_RGBA_GREEN, FI_RGBA_BLUE}, FI_RGBA_ALPHA);
        break;
    case FIT_RGBA16:
        divideRowsByAlpha<WORD>(bitmap, 65535, {0, 1, 2}, 3);
        break;
    case FIT_RGBAF:
        divideRowsByAlpha<float>(bitmap, 1.0f, {0, 1, 2}, 3);
        break;
    default:
        break;
    }
}

// 16-bit grey turned from "0 is white" to "0 is black", in place.
void invertGrey16(FIBITMAP* bitmap)
{
    const unsigned width = FreeImage_GetWidth(bitmap), height = FreeImage_GetHeight(bitmap);
    for (unsigned y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(FreeImage_GetScanLine(bitmap, int(y)));
        for (unsigned x = 0; x < width; ++x)
            row[x] = uint16_t(0xFFFF - row[x]);
    }
}

} // namespace

ImageFileReader::ImageFileReader(const std::string& path) : file_(openRegularFile(path, openError_)), path_(path) {}

ImageFileReader::~ImageFileReader()
{
    if (file_)
        std::fclose(file_);
}

int ImageFileReader::format()
{
    if (!file_ || std::fseek(file_, 0, SEEK_SET) != 0)
        return FIF_UNKNOWN;
    FreeImageIO io = readOnlyIo();
    FREE_IMAGE_FORMAT fif = FreeImage_GetFileTypeFromHandle(&io, file_, 0);
    if (fif == FIF_UNKNOWN)
        fif = imageFormatFromName(path_);
    if (fif == FIF_UNKNOWN)
        return FIF_UNKNOWN;
    return FreeImage_FIFSupportsReading(fif) ? fif : FIF_UNKNOWN;
}

// What FreeImage leaves out of a TIFF's first directory: the Orientation
// (1..8, 0 when it has none or an odd one; FreeImage reads the pixels as
// stored and never reports the tag), whether 0 means white, and whether the
// colours are stored multiplied by their alpha (ExtraSamples 1, associated
// alpha). FreeImage honours "0 is white" through the palette of 1- to 8-bit
// grey, but hands 16-bit grey back as stored: a negative. It hands
// associated colours back as stored too, with no mark, while every other
// RGBA bitmap it gives holds colours as they are. libtiff reads through a
// duplicate of the descriptor, which it closes.
//
// FreeImage also reads signed 8-bit colour as unsigned (wrong colours), fails
// wider signed or 32-bit integer colour with "Memory allocation failed", and
// has no conversion to colour of the grey bitmaps it makes of such samples.
ImageFileReader::TiffDirectory ImageFileReader::readTiffDirectory(FILE* file)
{
    TiffDirectory directory;
    const TiffHandle handle = openTiff(file);
    TIFF* tiff = handle.get();
    if (!tiff)
        return directory;
    uint16_t orientation = 0, photometric = 0;
    if (TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation) == 1 && orientation >= 1 && orientation <= 8)
        directory.orientation = orientation;
    directory.zeroIsWhite =
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) == 1 && photometric == PHOTOMETRIC_MINISWHITE;
    // FreeImage takes the first extra sample as the alpha. Ink (CMYK) turned
    // into RGB is no product of the alpha a division could undo.
    uint16_t extraCount = 0;
    const uint16_t* extraKinds = nullptr;
    directory.associatedAlpha = photometric != PHOTOMETRIC_SEPARATED &&
                                TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds) == 1 &&
                                extraCount >= 1 && extraKinds && extraKinds[0] == EXTRASAMPLE_ASSOCALPHA;
    uint16_t format = SAMPLEFORMAT_UINT, bits = 1;
    if (TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format) == 1 &&
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits) == 1) {
        const bool isSigned = format == SAMPLEFORMAT_INT;
        if (isSigned || (format == SAMPLEFORMAT_UINT && bits == 32))
            directory.sampleProblem = "its samples are " + std::to_string(bits) + "-bit " +
                                      (isSigned ? "signed" : "unsigned") +
                                      " integers; signed or 32-bit integer samples are not supported";
    }
    return directory;
}

const ImageFileReader::TiffDirectory& ImageFileReader::tiffDirectory()
{
    if (!tiffDirectory_)
        tiffDirectory_ = readTiffDirectory(file_);
    return *tiffDirectory_;
}

std::string ImageFileReader::sampleProblem(int format)
{
    if (!file_ || format != FIF_TIFF)
        return {};
    return tiffDirectory().sampleProblem;
}

FreeImageBitmap ImageFileReader::loadHeader(int format)
{
    const auto fif = FREE_IMAGE_FORMAT(format);
    if (!file_ || fif == FIF_UNKNOWN || !FreeImage_FIFSupportsNoPixels(fif) || std::fseek(file_, 0, SEEK_SET) != 0)
        return nullptr;
    FreeImageIO io = readOnlyIo();
    return FreeImageBitmap(FreeImage_LoadFromHandle(fif, &io, file_, FIF_LOAD_NOPIXELS));
}

std::optional<DecodedSize> ImageFileReader::decodedSize(int format)
{
    const FreeImageBitmap header = loadHeader(format);
    if (!header)
        return std::nullopt;
    DecodedSize size;
    size.width = FreeImage_GetWidth(header.get());
    size.height = FreeImage_GetHeight(header.get());
    size.bytes = size.width * size.height * FreeImage_GetBPP(header.get()) / 8;
    return size;
}

FreeImageBitmap ImageFileReader::load(int format, int flags)
{
    const auto fif = FREE_IMAGE_FORMAT(format);
    if (!file_ || fif == FIF_UNKNOWN || std::fseek(file_, 0, SEEK_SET) != 0)
        return nullptr;
    FreeImageIO io = readOnlyIo();
    FreeImageBitmap loaded(FreeImage_LoadFromHandle(fif, &io, file_, flags));
    const FIICCPROFILE* own = loaded ? FreeImage_GetICCProfile(loaded.get()) : nullptr;
    if (fif == FIF_PNG && own && own->size == 0) {
        std::vector<unsigned char> profile = pngIccProfile(file_);
        if (!profile.empty())
            FreeImage_CreateICCProfile(loaded.get(), profile.data(), long(profile.size()));
    }
    // A TIFF, a PNG or a WebP is turned upright as FreeImage turns a JPEG;
    // one it cannot turn stays as stored.
    if (loaded && (fif == FIF_TIFF || fif == FIF_PNG || fif == FIF_WEBP)) {
        int orientation = 0;
        if (fif == FIF_TIFF) {
            const TiffDirectory& directory = tiffDirectory();
            orientation = directory.orientation;
            if (directory.zeroIsWhite && FreeImage_GetImageType(loaded.get()) == FIT_UINT16)
                invertGrey16(loaded.get());
            if (directory.associatedAlpha)
                divideByAlpha(loaded.get());
        } else if (fif == FIF_PNG) {
            orientation = pngExifOrientation(file_);
        } else {
            orientation = webpExifOrientation(file_);
        }
        if (FreeImageBitmap upright = uprightCopy(loaded.get(), orientation))
            return upright;
        return loaded;
    }
    if (!loaded || fif != FIF_JPEG || !(flags & JPEG_EXIFROTATE))
        return loaded;

    // FreeImage turns a JPEG upright (JPEG_EXIFROTATE) into a new bitmap that
    // has the metadata but not the ICC profile, so every photo shot in
    // portrait would lose its profile. It is read again from the header.
    const FIICCPROFILE* kept = FreeImage_GetICCProfile(loaded.get());
    if (kept && kept->data && kept->size > 0)
        return loaded;
    const FreeImageBitmap header = loadHeader(FIF_JPEG);
    const FIICCPROFILE* profile = header ? FreeImage_GetICCProfile(header.get()) : nullptr;
    if (profile && profile->data && profile->size > 0) {
        if (FIICCPROFILE* restored = FreeImage_CreateICCProfile(loaded.get(), profile->data, profile->size))
            restored->flags = profile->flags;
    }
    return loaded;
}

// The libraries' warnings of this load (the RGBA reads) go to the debug log
// like those of the photo's own load.
FreeImageBitmap loadImageFile(const std::string& path)
{
    const ImageLibraryMessages libraryMessages;
    ImageFileReader reader(path);
    const int format = reader.format();
    return reader.load(format, format == FIF_JPEG ? kJpegLoadFlags : 0);
}

bool copyFloatRowsTopDown(FIBITMAP* bitmap, float* out, int channels)
{
    const FREE_IMAGE_TYPE expected = channels == 3 ? FIT_RGBF : FIT_RGBAF;
    if (!bitmap || !out || (channels != 3 && channels != 4) || FreeImage_GetImageType(bitmap) != expected)
        return false;
    const unsigned width = FreeImage_GetWidth(bitmap);
    const unsigned height = FreeImage_GetHeight(bitmap);
    const size_t rowFloats = size_t(width) * size_t(channels);
    for (unsigned row = 0; row < height; ++row) {
        const BYTE* line = FreeImage_GetScanLine(bitmap, int(height - 1 - row));
        if (!line)
            return false;
        std::memcpy(out + size_t(row) * rowFloats, line, rowFloats * sizeof(float));
    }
    return true;
}
