#include "engine/ImageLibraryMessages.h"

#include "engine/EngineDebugLog.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

thread_local ImageLibraryMessages* currentScope = nullptr;

std::mutex handlersMutex;
// Read by the handlers on any thread while an engine installs or removes.
std::atomic<TIFFErrorHandler> previousTiffWarning{nullptr};
std::atomic<TIFFErrorHandler> previousTiffError{nullptr};
bool installed = false;

// The libraries' own words for data that ends early or is damaged, where the
// decoder goes on and leaves the missing part grey (libjpeg) or black
// (libtiff: "Read error at scanline ...; got 0 bytes, expected 7680", and
// FreeImage's TIFF reader after it). libjpeg says only the first warning of
// a decode, and a miscounted ICC marker ("Corrupt JPEG data: bad ICC
// marker") comes before any pixel: it counts as damage too, or a file cut
// short after it would open with its missing part grey.
bool reportsDamage(FREE_IMAGE_FORMAT format, const std::string& text)
{
    const auto says = [&](const char* words) { return text.find(words) != std::string::npos; };
    if (format == FIF_JPEG)
        return says("Premature end of JPEG file") || says("Corrupt JPEG data");
    if (format == FIF_TIFF)
        return says("Read error") || says("Seek error") || says("Not enough data") || says("may be incomplete");
    return false;
}

// The handlers are called from C code: nothing may be thrown through it.
void collect(const char* source, const std::string& text, bool damaged)
{
    try {
        currentScope->add(source, text, damaged);
    } catch (...) {
        // Out of memory: the message is lost, the load goes on.
    }
}

void freeImageMessage(FREE_IMAGE_FORMAT format, const char* message)
{
    if (!currentScope || !message)
        return;
    const char* name = format == FIF_UNKNOWN ? nullptr : FreeImage_GetFormatFromFIF(format);
    char source[64];
    std::snprintf(source, sizeof(source), name ? "FreeImage (%s)" : "FreeImage", name);
    collect(source, message, reportsDamage(format, message));
}

std::string formatted(const char* module, const char* format, va_list arguments)
{
    char text[1024];
    std::vsnprintf(text, sizeof(text), format ? format : "", arguments);
    return module && *module ? std::string(module) + ": " + text : std::string(text);
}

void tiffMessage(const char* source, const std::atomic<TIFFErrorHandler>& previous, const char* module,
                 const char* format, va_list arguments)
{
    if (!currentScope) {
        if (const TIFFErrorHandler handler = previous.load())
            handler(module, format, arguments);
        return;
    }
    try {
        const std::string text = formatted(module, format, arguments);
        collect(source, text, reportsDamage(FIF_TIFF, text));
    } catch (...) {
        // As in collect.
    }
}

void tiffWarning(const char* module, const char* format, va_list arguments)
{
    tiffMessage("libtiff warning", previousTiffWarning, module, format, arguments);
}

void tiffError(const char* module, const char* format, va_list arguments)
{
    tiffMessage("libtiff error", previousTiffError, module, format, arguments);
}

} // namespace

void installImageLibraryHandlers()
{
    std::lock_guard<std::mutex> lock(handlersMutex);
    if (installed)
        return;
    FreeImage_SetOutputMessage(&freeImageMessage);
    previousTiffWarning = TIFFSetWarningHandler(&tiffWarning);
    previousTiffError = TIFFSetErrorHandler(&tiffError);
    installed = true;
}

void removeImageLibraryHandlers()
{
    std::lock_guard<std::mutex> lock(handlersMutex);
    if (!installed)
        return;
    FreeImage_SetOutputMessage(nullptr);
    TIFFSetWarningHandler(previousTiffWarning.load());
    TIFFSetErrorHandler(previousTiffError.load());
    installed = false;
}

ImageLibraryMessages::ImageLibraryMessages() : outer_(currentScope)
{
    currentScope = this;
}

ImageLibraryMessages::~ImageLibraryMessages()
{
    currentScope = outer_;
    addToEngineDebugLog(lines_);
}

std::string ImageLibraryMessages::lastMessage() const
{
    return texts_.empty() ? std::string() : texts_.back();
}

void ImageLibraryMessages::add(const std::string& source, const std::string& text, bool damaged)
{
    lines_.push_back(source + ": " + text);
    texts_.push_back(text);
    if (damaged && damage_.empty())
        damage_ = text;
}
