// ImageHandler: the photo of the editor engine at full resolution, the file's
// bitmap (kept for its metadata), the photo's ICC profile bytes with a changed
// flag for the window, and the bitmap of a save in progress.
//
// Caveats:
// - Only a profile that Little CMS accepts is kept; the bytes of an invalid
//   one are dropped everywhere (no window colour space, no saved file).
// - `image` samples change owner: a host buffer is adopted as it is, so they
//   stay a float array allocated with new[] (one spare pixel).
#pragma once

#include "NNInference/image_template.h"
#include "engine/FreeImageLibrary.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ImageHandler {
public:
    ImageHandler() = default;
    // Releases whatever ClearImageData would; the engine clears first anyway.
    virtual ~ImageHandler();
    ImageHandler(const ImageHandler&) = delete;
    ImageHandler& operator=(const ImageHandler&) = delete;

    // [SECTION] File intake
    // Reads an image file into `image` (3 floats per pixel, top row first) and
    // keeps its float bitmap and its valid ICC profile. False, with the
    // reason in loadFailure, for a file that is missing, not a regular file
    // (a FIFO would block), not a readable image, damaged (a JPEG whose data
    // ends early or is corrupt) or too large for memoryCheck; nothing of a
    // failed file stays (no bitmap, no profile). `error` and `message` are set
    // only when memory runs out (or would: memoryCheck) or the profile check
    // throws. `hint` is not read.
    bool loadMainImage(std::string path, void* hint, bool& error, std::string& message);

    // [SECTION] ICC profile
    // Keeps the bytes when Little CMS accepts them as a profile, else keeps
    // none; no data keeps none. With the debug log on ("logging" in
    // "AILayers"), given bytes leave a line: the profile kept, with its
    // description, or the bytes refused. `hint` is not read.
    void LoadICCProfile(void* data, unsigned int size, void* hint, bool& error, std::string& message);
    // Keeps a copy of the bytes (none for null or 0 bytes) and marks the
    // profile changed. Handing back the buffer already kept changes nothing.
    void SaveICC(void* data, unsigned int size);
    // The renderer's read of a changed profile: frees the array at *data
    // (new[]), gives a new[] copy of the kept bytes (null when none) and
    // clears the changed flag.
    void GetICC(unsigned char** data, unsigned int* size);

    // [SECTION] Saving (the output of a save in progress)
    // Converts outputData (photo width x height RGBA floats, top row first)
    // into outputBitmap for the format of `path` (saveFormat): PNG 8-bit RGBA
    // (alpha from the output only when `alpha`, else opaque), TIFF 16-bit RGB,
    // or RGBA with `alpha`, every other format 8-bit RGB. False when there is
    // no output data or the bitmap cannot be allocated.
    bool PrepareDataForSaving(std::string path, bool alpha);
    // Releases outputData; gives outputBitmap the metadata and the profile of
    // the photo's file (none for a host buffer), with the pixels turned back
    // to the camera's orientation when the file will carry that tag again;
    // returns the save flags for saveFormat. Without a bitmap to carry it,
    // outputBitmap is null afterwards.
    int SaveImageICC();
    // Releases the save's output data and bitmap.
    void releaseSaveOutput();

    // Drops the photo, the file's bitmap, the profile and the save's output
    // data and bitmap.
    void ClearImageData();

    // Why a photo of width x height (with `decodedBytes` for the file's
    // bitmap) cannot be taken, or empty; asked before the pixels are decoded.
    // Set by the engine, which knows what a photo costs it; none: no check.
    std::function<std::string(int64_t width, int64_t height, uint64_t decodedBytes)> memoryCheck;
    // Why the last loadMainImage failed ("it is not a regular file", "the file
    // is damaged (Premature end of JPEG file)"); empty after a loaded file.
    std::string loadFailure;

    image_template<float> image;
    FreeImageBitmap sourceBitmap;
    // FreeImage format of the photo's file, -1 for a host buffer. A JPEG, a
    // TIFF, a PNG and a WebP were turned upright at load by their orientation
    // tags.
    int32_t sourceFormat = -1;
    std::unique_ptr<unsigned char[]> iccData;
    uint32_t iccSize = 0;
    bool iccChanged = false;
    int32_t saveFormat = -1;
    FreeImageBitmap outputBitmap;
    // RGBA output of a save: allocated by GetOutputImage (new[]), released here
    // or by SaveImageICC.
    float* outputData = nullptr;
    int32_t saveFlags = 0;

private:
    // loadFailure and error for a photo that memoryCheck refuses; true then.
    bool refuseForMemory(int64_t width, int64_t height, uint64_t decodedBytes, bool& error, std::string& message);
    // A failure after the file's profile was taken: drops the profile and the
    // bitmap with it, records `why`, returns false.
    bool dropHalfLoadedPhoto(const std::string& why);
};
