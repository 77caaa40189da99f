// What FreeImage and libtiff say while this thread reads or writes an image
// file, kept off the console.
//
// Both report through process-wide handlers: FreeImage through its output
// message function (it also carries libjpeg's warnings and libpng's errors),
// libtiff through warning and error handlers whose default prints to standard
// error (dozens of "unknown field" lines for a camera's TIFF, "Internal
// error" lines from FreeImage's TIFF writer). Our handlers are installed
// while any engine uses FreeImage. A message raised on a thread inside a
// scope below is collected there; one raised elsewhere goes to libtiff's
// previous handler (FreeImage had none and drops it).
//
// Caveats:
// - FreeImage offers no way to read the handler it had, so an embedding
//   program's own FreeImage message handler is replaced while engines live.
// - The handlers are removed when the last engine releases FreeImage, so the
//   plug-in can be unloaded without leaving libtiff a dangling function.
#pragma once

#include <string>
#include <vector>

// Called by FreeImageLibrary: on the first engine's acquire, on the last
// engine's release.
void installImageLibraryHandlers();
void removeImageLibraryHandlers();

class ImageLibraryMessages {
public:
    // Starts collecting this thread's messages (an inner scope collects
    // until it ends, then the outer one again).
    ImageLibraryMessages();
    // Writes what was collected into the debug log when the inference
    // engine's "logging" setting is on.
    ~ImageLibraryMessages();
    ImageLibraryMessages(const ImageLibraryMessages&) = delete;
    ImageLibraryMessages& operator=(const ImageLibraryMessages&) = delete;

    // "FreeImage (JPEG): Premature end of JPEG file", "libtiff warning:
    // TIFFReadDirectory: ...", in the order they came.
    const std::vector<std::string>& lines() const { return lines_; }
    // The library's words when the JPEG or TIFF decoder said that the file's
    // data ends early or is corrupt (the missing part would come out grey or
    // black); else empty.
    const std::string& damageReport() const { return damage_; }
    // The last thing a library said, or empty: the likely reason of a failure.
    std::string lastMessage() const;

    // For the handlers: one message of `source` ("FreeImage (PNG)", "libtiff
    // warning") raised on this thread; `damaged` when its words say the data
    // is damaged.
    void add(const std::string& source, const std::string& text, bool damaged);

private:
    ImageLibraryMessages* outer_;
    std::vector<std::string> lines_;
    std::vector<std::string> texts_;
    std::string damage_;
};
