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

// libjpeg's own words for data that ends early or is damaged (a warning: the
// decoder goes on and fills the rest grey).
bool reportsDamagedJpeg(const std::string& text)
{
    return text.find("Premature end of JPEG file") != std::string::npos ||
           text.find("Corrupt JPEG data") != std::string::npos;
}

// The handlers are called from C code: nothing may be thrown through it.
void collect(const char* source, const std::string& text, bool jpegDecoder)
{
    try {
        currentScope->add(source, text, jpegDecoder);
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
    collect(source, message, format == FIF_JPEG);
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
        collect(source, formatted(module, format, arguments), false);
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

void ImageLibraryMessages::add(const std::string& source, const std::string& text, bool jpegDecoder)
{
    lines_.push_back(source + ": " + text);
    texts_.push_back(text);
    if (jpegDecoder && damage_.empty() && reportsDamagedJpeg(text))
        damage_ = text;
}
