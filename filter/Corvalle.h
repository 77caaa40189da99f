/* Corvalle: functions exported by Corvalle.so for applications that embed the
 * retouching engine without the filter protocol. Plain C, no internal headers.
 * (Photo editors use the filter entry PluginMain instead, declared with the
 * host interface in filter/host/filter_record.h.)
 *
 * Use:
 *   CorvalleInstance* instance = createInstance();      loads the networks
 *   processImageFromFile(instance, L"in.jpg", L"", 0, 0, NULL, 1.0f, 0.0f);
 *   clearInstance(instance);
 *
 * Caveats:
 * - Every function runs on the caller's thread. One instance must not be used
 *   by two threads at once; separate instances may.
 * - showPluginWithImage runs a modal window and must be called on the main
 *   thread.
 * - Failures are returned as the codes of CorvalleResult and described in one
 *   line on standard output. No function lets an exception reach the caller.
 * - Null pointers where an instance, an image, a path or a text is needed,
 *   and a strength or warmth that is not a finite number, are refused with
 *   CORVALLE_INVALID_ARGUMENT; nothing is read through them.
 * - Calls that run without a window take back the editor messages (toasts)
 *   they raised, so none pile up in the process.
 */
#ifndef CORVALLE_H
#define CORVALLE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* An engine with its networks loaded and the four settings of this interface
 * (strength, warmth, face-size class, layer option). Opaque. */
typedef struct CorvalleInstance CorvalleInstance;

/* Progress of the work, percent from 0 to 100. `context` is the engine's own
 * pointer, not the instance: do not use it. May be null where accepted. */
typedef void (*CorvalleProgressCallback)(void* context, float percent);

/* Result codes. Which function returns which is stated at the function. */
enum CorvalleResult {
    /* processImageFromFile: the target file is written.
     * processImageFromArray: the array holds the result. */
    CORVALLE_DONE = 0,
    /* showPluginWithImage: the user applied. */
    CORVALLE_APPLIED = 1,
    /* processImageFromArray: width or height is 0, the image is too large to
     * address, or there is no memory for the engine's copy. */
    CORVALLE_BAD_ARRAY_SIZE = 1,
    /* The engine did not accept the image ("Error loading the image from
     * buffer", then why): it is too small to retouch (at most 4 pixels on
     * each side), or it needs more memory than this process may use. */
    CORVALLE_IMAGE_NOT_ACCEPTED = 2,
    /* processImageFromFile: the output path names a folder (it has no "."),
     * which now exists; no file was written. */
    CORVALLE_OUTPUT_IS_FOLDER = 5,
    /* An exception during processing ("Exception during plug-in processing"). */
    CORVALLE_PROCESSING_EXCEPTION = 20,
    /* processImageFromArray: the engine delivered no result ("Plugin returned
     * null image"); the array is unchanged. */
    CORVALLE_NO_OUTPUT = 21,
    /* showPluginWithImage: an exception while the window ran. */
    CORVALLE_EDITING_EXCEPTION = 23,
    /* showPluginWithImage: the window ended without applying (closed,
     * cancelled, failed, aborted, or no window can be shown). */
    CORVALLE_NOT_APPLIED = 24,
    /* A null instance, image, path or text, or a strength or warmth that is
     * not a finite number (NaN, an infinity); nothing is done. */
    CORVALLE_INVALID_ARGUMENT = 30,
    /* processImageFromFile: the input could not be loaded (missing,
     * unreadable, not a regular file, not an image FreeImage reads, damaged
     * (a JPEG whose data ends early or is corrupt), too small to retouch (at
     * most 4 pixels on each side), or too large for the memory this process
     * may use), or a path holds a character that is not Unicode (a
     * surrogate, a value above 0x10FFFF). The line printed says
     * which. Nothing was written. */
    CORVALLE_LOAD_FAILED = 31,
    /* processImageFromFile: the output folder did not exist and could not be
     * created, or something other than a folder has its name. Nothing was
     * written. */
    CORVALLE_FOLDER_NOT_CREATED = 32,
    /* processImageFromFile: the result could not be computed or written to the
     * target file: its extension names no format the photo is written in
     * (refused before any work), an existing file of that name may not be
     * written by the caller (write-protected), the folder is not writable,
     * the disk is full, ... An existing file of that name is kept as it was.
     * The line printed says why. */
    CORVALLE_SAVE_FAILED = 33,
    /* showPluginWithImage: width or height is 0, the image is too large to
     * address, or there is no memory for the engine's copy. */
    CORVALLE_BAD_WINDOW_IMAGE = 34
};

/* Creates an engine and loads its networks from the plug-in's bundle
 * (Contents/Resources beside Contents/Linux/Corvalle.so). Null when the
 * networks cannot be loaded. Release it with clearInstance. */
CorvalleInstance* createInstance(void);

/* Retouches an image file and writes the retouched photo to a file (never
 * the soft-light layer, whatever layerOption an array call left).
 *
 * Paths are zero-terminated UTF-32 texts (wchar_t on Linux) and are used as
 * UTF-8; only "/" separates folders ("\" is part of a name). The input must
 * be a regular file. The output path decides the target:
 * - empty: the folder "Retouched" beside the input (made when missing) and
 *   the input's name with "_retouched" before its extension:
 *   /photos/a.jpg -> /photos/Retouched/a_retouched.jpg. A bare file name
 *   (no "/") lies in the current folder.
 * - with a "." anywhere ("/out/res.tif", also "/a.b/c"): the target file; its
 *   folder is made when missing.
 * - otherwise ("/out"): a folder; it is made when missing and
 *   CORVALLE_OUTPUT_IS_FOLDER is returned without processing.
 * Folders are made one level deep with permission bits 0777 (the umask
 * applies). The target's extension chooses the format: PNG (.png) 8-bit,
 * TIFF (.tif) 16-bit, and 8-bit RGB in JPEG (.jpg), BMP (.bmp), TARGA (.tga),
 * PPM (.ppm), WebP (.webp) and JPEG 2000 (.jp2, .j2k); any other
 * extension (GIF, PGM, ...) is refused before the photo is computed. The input's metadata and colour profile are carried over. The
 * file is complete before it replaces an existing one, which keeps its
 * permission bits; a full disk leaves the existing file as it was.
 *
 * resolution: face-size class: 0 automatic, 1 close-up, 2 half-length,
 *   3 full-length; other values leave the photo at full size.
 * saveFlags: a non-zero low byte prints the input file and its size first;
 *   the higher bits are not read.
 * progress: called during the computation; null draws a progress bar on
 *   standard output, whose line is ended once the computation is.
 * strength: 0 to 2, 1 the default; warmth: 0 to 0.5, 0 the default. A
 *   finite value outside its range is clamped to it; NaN or an infinity is
 *   refused with CORVALLE_INVALID_ARGUMENT.
 * The three settings stay in the instance (getSettingsInJson).
 *
 * Returns CORVALLE_DONE, CORVALLE_OUTPUT_IS_FOLDER, CORVALLE_LOAD_FAILED,
 * CORVALLE_FOLDER_NOT_CREATED, CORVALLE_SAVE_FAILED,
 * CORVALLE_PROCESSING_EXCEPTION or CORVALLE_INVALID_ARGUMENT. */
int processImageFromFile(CorvalleInstance* instance, const wchar_t* inputPath, const wchar_t* outputPath,
                         int32_t resolution, unsigned int saveFlags, CorvalleProgressCallback progress,
                         float strength, float warmth);

/* Retouches an image in memory: `rgba` holds width x height pixels of four
 * floats (R, G, B, A; 0 to 1), rows from the top; a sample that is not a
 * finite number is read as 0 (NaN, -infinity) or 1 (+infinity). On
 * CORVALLE_DONE it holds
 * the result: the retouched photo with alpha 1, or, with layerOption, the
 * "Soft Light Layer" (mid-grey where nothing changes) for blending over the
 * photo in soft-light mode. On any other code it is unchanged.
 * Settings as for processImageFromFile; they and layerOption stay in the
 * instance.
 *
 * Returns CORVALLE_DONE, CORVALLE_BAD_ARRAY_SIZE, CORVALLE_IMAGE_NOT_ACCEPTED,
 * CORVALLE_NO_OUTPUT, CORVALLE_PROCESSING_EXCEPTION or
 * CORVALLE_INVALID_ARGUMENT. */
int processImageFromArray(CorvalleInstance* instance, float* rgba, uint32_t width, uint32_t height,
                          int32_t resolution, bool layerOption, CorvalleProgressCallback progress, float strength,
                          float warmth);

/* Opens the editor window on an image (laid out as for processImageFromArray;
 * only read) and waits until it closes. Only an applied window changes the
 * settings: those the user chose then stay in the instance
 * (getSettingsInJson); a window ended any other way leaves them as they were.
 * Main thread only.
 *
 * Returns CORVALLE_APPLIED, CORVALLE_NOT_APPLIED (also when no window can be
 * shown), CORVALLE_BAD_WINDOW_IMAGE, CORVALLE_IMAGE_NOT_ACCEPTED,
 * CORVALLE_EDITING_EXCEPTION or CORVALLE_INVALID_ARGUMENT. */
int showPluginWithImage(CorvalleInstance* instance, const float* rgba, uint32_t width, uint32_t height);

/* Writes the instance's settings as JSON into `buffer` of `size` bytes,
 * e.g. {"Alpha1":1.0,"Alpha2":0.0,"Layer":0,"Scale":-1}: strength, warmth,
 * layer option (0 or 1) and face-size class (-1 when never set). The whole
 * buffer is zeroed first and the text cut to size - 1 bytes, so it always
 * ends with a zero byte; 100 bytes hold it. A size below 1 or a null buffer
 * writes nothing; a null instance leaves an empty text. */
void getSettingsInJson(CorvalleInstance* instance, char* buffer, int32_t size);

/* Checks a zero-terminated JSON text: 0 when it is strict JSON, -1 when not.
 * The values are not applied. CORVALLE_INVALID_ARGUMENT for a null instance
 * or text. */
int setSettingsFromJson(CorvalleInstance* instance, const char* json);

/* Version of the plug-in interface: 1019. */
int getPluginVersion(void);

/* Destroys the instance and everything it holds. Null does nothing. */
void clearInstance(CorvalleInstance* instance);

#ifdef __cplusplus
}
#endif

#endif
