// PhotoEngine: the inference facades and model loading.
//
// Index of this file:
// [SECTION] Facades
// [SECTION] Model loading
// [SECTION] Error messages
// [SECTION] Release
//
// InitAILayers        one facade per model name, on the stored device index
// LoadModelSystem     device check, secondary models from the bundle, every
//                     facade initialised, the face-size network loaded, the
//                     engine's version checked
// LoadModel           the retouch network, while one is pending
//
// A network keeps a pointer into the bytes it was given, so modelBytes[i]
// stays unmoved while facade i holds its network, and is released only
// after that network is unloaded.
#include "engine/PhotoEngine.h"

#include "AILayers/AILayers.h"
#include "shell/bundle_resources.h"
#include "utils/settings_store.h"

#include <mutex>

namespace {

constexpr int kErrorToastMs = 36000000;
constexpr size_t kSmallestModelBytes = 1000;

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Facades
//-----------------------------------------------------------------------------

// Not built yet: one facade per model name on the stored device index.
void PhotoEngine::InitAILayers(ModelSystem /*system*/)
{
}

//-----------------------------------------------------------------------------
// [SECTION] Model loading
//-----------------------------------------------------------------------------

std::vector<unsigned char> PhotoEngine::LoadResourceToVector(std::string name, ModelSystem system)
{
    std::vector<unsigned char> bytes = loadResource(name.c_str(), system == ModelSystem::OpenCL ? "cnn" : "pb");
    if (bytes.size() < kSmallestModelBytes)
        SetToast(kErrorToastMs, "Failed to load model " + name + "!Can't continue.", productTitle + " Error");
    return bytes;
}

// Not built yet: initialise the facades and load the secondary models.
bool PhotoEngine::LoadModelSystem(ModelSystem /*system*/)
{
    return false;
}

// Not built yet: load the retouch model while one is pending.
bool PhotoEngine::LoadModel(ModelSystem /*system*/, bool /*reload*/)
{
    return false;
}

void PhotoEngine::ClearHandles()
{
}

//-----------------------------------------------------------------------------
// [SECTION] Error messages
//-----------------------------------------------------------------------------

// Shown at once, and kept in errorText without raising errorFlag, so the
// editor does not show it a second time.
void PhotoEngine::ErrorMessage(std::string title, std::string message)
{
    {
        std::lock_guard<std::mutex> lock(predictionLock);
        if (!errorText.empty())
            errorText += "\n";
        errorText += message;
        if (errorTitle.empty())
            errorTitle = title;
    }
    SetToast(kErrorToastMs, message, title);
}

void PhotoEngine::setErrorText(const std::string& text, bool raiseFlag)
{
    std::lock_guard<std::mutex> lock(predictionLock);
    errorText = text;
    if (raiseFlag)
        errorFlag = true;
}

void PhotoEngine::appendErrorText(const std::string& text, bool raiseFlag)
{
    std::lock_guard<std::mutex> lock(predictionLock);
    if (!errorText.empty())
        errorText += "\n";
    errorText += text;
    if (raiseFlag)
        errorFlag = true;
}

//-----------------------------------------------------------------------------
// [SECTION] Release
//-----------------------------------------------------------------------------

// The destructor's release of the networks. Not built yet: no facade is
// created until InitAILayers is, so there is nothing to delete.
void PhotoEngine::releaseAILayers()
{
    std::vector<AILayers*>().swap(aiLayers);
}

// Not built yet: deallocateImage() of every facade (ClearImageData step).
void PhotoEngine::releasePredictionImages()
{
}
