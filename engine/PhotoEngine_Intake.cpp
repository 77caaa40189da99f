// PhotoEngine: bringing a photo in and preparing what the editor shows of it.
//
// Index of this file:
// [SECTION] Host buffers
// [SECTION] Image files
// [SECTION] Per-photo buffers and errors
// [SECTION] Textures
// [SECTION] Clearing
//
// LoadTexture(data, w, h, 3)            adopt the host's (or the file's) buffer
//   replaceNonFiniteSamples             NaN 0, +inf 1, -inf 0
//   photoMemoryRefusal                  what the photo still needs must fit
//   displaySizeFor                      longer side at most 3000 px
//   AllocateArrays                      mask (255), result image, display image
//   FaceSizePredict, CalcNetDownscaleK  only with resolutionEnabled; every
//                                       photo gets its own estimate
//   boxAverageRGB                       the RGBA display image, alpha 1
// PrepareImage()                        once a window exists
//   two textures from the display image (display, original), old ids retired
//   StopNetProcessing, StartNetProcessingInThread
// ClearImageData()                      undoes all of it; never throws
#include "engine/PhotoEngine.h"

#include "engine/DisplayImage.h"
#include "engine/FiniteSamples.h"
#include "engine/ImageFile.h"
#include "engine/NetScale.h"
#include "engine/one_line.h"
#include "engine/PhotoMemory.h"
#include "platform/texture_store.h"

#include <FreeImage.h>

#include <climits>
#include <cstring>
#include <new>

//-----------------------------------------------------------------------------
// [SECTION] Host buffers
//-----------------------------------------------------------------------------

bool PhotoEngine::LoadTexture(float* data, int width, int height, int channels)
{
    processed = false;
    // A result of the previous photo must never pass for this one's.
    resultReady = false;
    busy = true;
    intakeFailure.clear();

    image_template<float>& photo = imageHandler.image;
    // A photo that was not cleared would otherwise be lost with its samples.
    if (photo.data && photo.data != data)
        photo.release();
    photo.width = width;
    photo.height = height;
    photo.channels = channels;
    photo.data = data;

    // Everything downstream reads 3 floats per pixel: any other layout would
    // be read past its end or misread. The buffer is ours now, so a refused
    // one is released here.
    if (!data || width <= 0 || height <= 0 || channels != 3) {
        return refusePhoto("only RGB images with at least one pixel are supported",
                           "The image could not be loaded: only RGB images with at least one pixel are supported.");
    }
    // Every photo passes here, from a host or a file: one cheap pass keeps a
    // NaN or an infinity from spreading through the network's blurs.
    replaceNonFiniteSamples(data, size_t(photo.pixelCount()) * 3);

    const std::string memoryProblem =
        photoMemoryRefusal(width, height, 0, false, imageHandler.sourceBitmap != nullptr);
    if (!memoryProblem.empty())
        return refusePhoto(memoryProblem, "The image could not be loaded: " + memoryProblem + ".");

    faceInputWidth = 256;
    faceInputHeight = 256;
    const DisplaySize size = displaySizeFor(width, height);
    displayScale = size.scale;
    displayWidth = size.width;
    displayHeight = size.height;

    if (!AllocateArrays()) {
        recordError("Corvalle RAM allocation failed", true);
        intakeFailure = "not enough memory for the photo's buffers";
        busy = false;
        return false;
    }

    if (resolutionEnabled) {
        // The estimate belongs to the photo, not to the engine's life: a
        // later photo estimated as the first one's class (or as a close-up,
        // with no estimate at all) is scaled wrongly for the network, and one
        // photo would give different results in one engine.
        faceSizeEstimated = false;
        faceSizeEstimate = FaceSizePredict();
        netDownscaleK = CalcNetDownscaleK(downscaleBase);
    }

    boxAverageRGB(data, width, height, displayImage.data, displayWidth, displayHeight, 4);
    return PostLoadTexture();
}

bool PhotoEngine::refusePhoto(const std::string& reason, const std::string& errorMessage)
{
    imageHandler.image.release();
    recordError(errorMessage);
    intakeFailure = reason;
    busy = false;
    return false;
}

std::string PhotoEngine::photoMemoryRefusal(int64_t width, int64_t height, uint64_t decodedBytes,
                                            bool fileCopiesPending, bool savedToFile)
{
    PhotoMemoryPlan plan;
    plan.width = width;
    plan.height = height;
    // Before the estimate the class is unknown: a close-up gives the largest
    // factor, and with it the largest tiles.
    plan.downscaleK = netDownscaleFactor(1, downscaleBase, scaleFactor, width, height);
    plan.decodedBytes = decodedBytes;
    plan.fileCopiesPending = fileCopiesPending;
    plan.savedToFile = savedToFile;
    return photoMemoryProblem(width, height, photoBytesNeeded(plan), processMemoryAvailable());
}

bool PhotoEngine::PostLoadTexture()
{
    return true;
}

//-----------------------------------------------------------------------------
// [SECTION] Image files
//-----------------------------------------------------------------------------

bool PhotoEngine::LoadMainTextureFromFile(std::string path)
{
    if (!standaloneMode)
        return false;
    if (!currentPath.empty())
        ClearImageData();

    bool error = false;
    std::string message;
    const bool loaded = imageHandler.loadMainImage(path, nullptr, error, message);
    if (error)
        recordError(message);
    if (!loaded) {
        intakeFailure = imageHandler.loadFailure;
        return false;
    }

    image_template<float>& photo = imageHandler.image;
    if (!LoadTexture(photo.data, photo.width, photo.height, photo.channels)) {
        // A photo without its buffers would show an editor with nothing to
        // draw; the error text stays for the user.
        ClearImageData();
        return false;
    }
    currentPath = path;
    return true;
}

// A dropped file the editor cannot open is named in a toast, as one chosen
// through " Select Image " is: the drop alone showed nothing at all.
void PhotoEngine::LoadImageFromFile(std::string path)
{
    ClearImageData();
    openPhotoFile(path);
}

void PhotoEngine::LoadMainImage(std::vector<std::string> paths)
{
    if (batchImages.empty() && paths.size() <= 1) {
        if (!paths.empty())
            openPhotoFile(paths[0]);
        return;
    }
    for (const std::string& path : paths)
        AddImageToListFiles(path);
    LoadBatching();
}

void PhotoEngine::openPhotoFile(const std::string& path)
{
    if (LoadMainTextureFromFile(path))
        PrepareImage();
    else
        raiseLoadFailureToast(path, intakeFailure);
}

void PhotoEngine::raiseLoadFailureToast(const std::string& path, const std::string& reason)
{
    const std::string text = "Failed to load image " + toastPath(path);
    raiseErrorToast(reason.empty() ? text : text + " (" + reason + ")");
}

bool PhotoEngine::LoadFloatTextureDataFromFile(std::string path, image_template<float>& out, bool /*unused*/)
{
    FreeImageBitmap loaded = loadImageFile(path);
    if (!loaded)
        return false;
    FreeImageBitmap rgba(FreeImage_ConvertToRGBAF(loaded.get()));
    loaded.reset();
    if (!rgba || !FreeImage_HasPixels(rgba.get()))
        return false;
    const unsigned width = FreeImage_GetWidth(rgba.get());
    const unsigned height = FreeImage_GetHeight(rgba.get());
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX)
        return false;
    if (!out.allocate(int(width), int(height), 4)) {
        recordError("Not enough memory RAM!");
        return false;
    }
    return copyFloatRowsTopDown(rgba.get(), out.data, 4);
}

//-----------------------------------------------------------------------------
// [SECTION] Per-photo buffers and errors
//-----------------------------------------------------------------------------

bool PhotoEngine::AllocateArrays()
{
    return allocatePhotoBuffers();
}

bool PhotoEngine::allocatePhotoBuffers()
{
    const image_template<float>& photo = imageHandler.image;
    mask.reset();
    resultImage.release();
    displayImage.release();

    const int64_t pixels = photo.pixelCount();
    if (pixels > 0 && uint64_t(pixels) <= SIZE_MAX)
        mask.reset(new (std::nothrow) uint8_t[size_t(pixels)]);
    const bool resultAllocated = resultImage.allocate(photo.width, photo.height, 3);
    const bool displayAllocated = displayImage.allocate(displayWidth, displayHeight, 4);
    if (mask && resultAllocated && displayAllocated) {
        std::memset(mask.get(), 255, size_t(pixels));
        return true;
    }
    recordError("Not enough RAM to process the image!");
    return false;
}

void PhotoEngine::recordError(const std::string& text, bool keepExistingText)
{
    std::lock_guard<std::mutex> lock(predictionLock);
    errorFlag = true;
    if (!keepExistingText || errorText.empty()) {
        errorText = text;
        ++errorTextWrites;
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Textures
//-----------------------------------------------------------------------------

void PhotoEngine::PrepareImage()
{
    if (!imageHandler.image.data || !displayImage.data)
        return;
    if (metalDevice) {
        std::lock_guard<std::mutex> lock(predictionLock);
        // Both show the unretouched photo until the prediction replaces the
        // display texture.
        void* previous = displayTexture;
        Metal_CreateTextureFromBytes(metalDevice, &displayTexture, displayImage.data, displayWidth, displayHeight);
        retireTexture(0, previous);
        previous = originalTexture;
        Metal_CreateTextureFromBytes(metalDevice, &originalTexture, displayImage.data, displayWidth, displayHeight);
        retireTexture(1, previous);
    }
    StopNetProcessing();
    StartNetProcessingInThread();
}

// Without a window the slot is emptied rather than left naming the texture
// just handed to the renderer for release.
void PhotoEngine::LoadTextureFromBytesLocal(float* rgba, void** texture, int width, int height)
{
    if (!texture)
        return;
    std::lock_guard<std::mutex> lock(predictionLock);
    void* previous = *texture;
    *texture = nullptr;
    if (metalDevice)
        Metal_CreateTextureFromBytes(metalDevice, texture, rgba, width, height);
    retireTexture(0, previous);
}

void* PhotoEngine::LoadTextureFromBytes(float* rgba, void** texture, int width, int height)
{
    if (!texture)
        return nullptr;
    std::lock_guard<std::mutex> lock(predictionLock);
    void* previous = *texture;
    *texture = nullptr;
    if (metalDevice)
        Metal_CreateTextureFromBytes(metalDevice, texture, rgba, width, height);
    return previous;
}

void PhotoEngine::retireTexture(int slot, void* texture)
{
    if (!texture)
        return;
    void*& held = retiredTextures[slot];
    if (held && held != texture)
        Metal_ReleaseTexture(held);
    held = texture;
}

//-----------------------------------------------------------------------------
// [SECTION] Clearing
//-----------------------------------------------------------------------------

void PhotoEngine::ClearImageData()
{
    try {
        StopNetProcessing();
        {
            std::lock_guard<std::mutex> lock(predictionLock);
            retireTexture(0, displayTexture);
            displayTexture = nullptr;
            retireTexture(1, originalTexture);
            originalTexture = nullptr;
        }
        try {
            releasePredictionImages();
        } catch (...) {
            // The facade's image is the facade's; the photo is cleared regardless.
        }
        prediction = nullptr;
        resultReady = false;
        imageHandler.ClearImageData();
        displayImage.release();
        resultImage.release();
        mask.reset();
        currentPath.clear();
        PostClearImage();
    } catch (...) {
        // Called from the destructor and from the editor's Cancel: clearing
        // must never end the host.
    }
}

void PhotoEngine::PostClearImage()
{
}
