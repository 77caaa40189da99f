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
// loadNetworksTellingWhy  both, for a caller without a window: why they
//                     failed on one console line
//
// A network keeps a pointer into the bytes it was given, so modelBytes[i]
// stays unmoved while facade i holds its network, and is released only
// after that network is unloaded.
#include "engine/PhotoEngine.h"

#include "AILayers/AILayers.h"
#include "engine/ImGuiToast.h"
#include "engine/one_line.h"
#include "platform/bundle_resources.h"
#include "utils/settings_store.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

constexpr size_t kSmallestModelBytes = 1000;

bool loadFacadeModel(AILayers& facade, const std::vector<unsigned char>& bytes)
{
    return facade.loadModel(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()), "", "");
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Facades
//-----------------------------------------------------------------------------

// A host call: a stored index that is not a number counts as device 0.
void PhotoEngine::InitAILayers(ModelSystem system)
{
    const int deviceIndex = getFromRegIntOr(settingsSection, "ailayersFlags", 0);
    for (const std::string& name : modelNames) {
        std::unique_ptr<AILayers> facade = std::make_unique<AILayers>(deviceIndex, name, system);
        aiLayers.push_back(facade.get());
        facade.release();
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Model loading
//-----------------------------------------------------------------------------

std::vector<unsigned char> PhotoEngine::LoadResourceToVector(std::string name, ModelSystem system)
{
    std::vector<unsigned char> bytes = loadResource(name.c_str(), system == ModelSystem::OpenCL ? "cnn" : "pb");
    if (bytes.size() < kSmallestModelBytes)
        raiseErrorToast("Failed to load model " + name + "!Can't continue.");
    return bytes;
}

bool PhotoEngine::LoadModelSystem(ModelSystem /*system*/)
{
    try {
        if (aiLayers.empty() || !aiLayers[0])
            return false;
        // The retouch model's place; LoadModel fills it.
        modelBytes.emplace_back();

        int deviceCount = 0;
        aiLayers[0]->getNNEngineInformation(productTitle.c_str(), nullptr, &deviceCount);
        const int deviceIndex = getFromRegIntOr(productTitle, "ailayersFlags", 0);
        if (deviceIndex < 0 || deviceCount <= deviceIndex) {
            // The facades keep the index they were made with; "0" serves the
            // next engine.
            SetToast(10000,
                     "Selected OpenCL device number higher than number of available devices. Reseting to the "
                     "first device.",
                     "");
            setToReg(productTitle, "ailayersFlags", "0");
        }

        // One entry per model name, an empty one for an empty name, so that
        // modelBytes[i] always belongs to facade i.
        for (size_t i = 1; i < modelNames.size(); ++i)
            modelBytes.push_back(modelNames[i].empty() ? std::vector<unsigned char>()
                                                        : LoadResourceToVector(modelNames[i], ModelSystem::OpenCL));

        for (size_t i = 0; i < aiLayers.size(); ++i) {
            if (!aiLayers[i])
                continue;
            aiLayers[i]->initializeAILayers(settingsSection.c_str(), buildText);
            // An empty entry leaves the facade without a network; the
            // resource's toast has told the user.
            if (i == 0 || i >= modelBytes.size() || modelBytes[i].empty())
                continue;
            if (!loadFacadeModel(*aiLayers[i], modelBytes[i])) {
                ErrorMessage(settingsSection + " Error", "Failed to parse model " + modelNames[i] +
                                                             "!Can't continue.\n" + aiLayers[i]->getErrorText(2048));
                return false;
            }
        }

        if (aiLayers[0]->getAILayersVersion() >= 0.998f) {
            if (modelThread.joinable())
                modelThread.join();
            modelThread = std::thread([] {});
            return true;
        }
        ErrorMessage(settingsSection + " Error", "AILayers version is too low, please update the software");
        return false;
    } catch (...) {
        ErrorMessage(productTitle + " Error", "Ormindel error: Exception in loading net.");
        return false;
    }
}

bool PhotoEngine::LoadModel(ModelSystem system, bool reload)
{
    modelRevision = getFromRegIntOr(settingsSection, "modelrevision", 1);
    if (modelRevision < 1 && liveMode) {
        setToReg(settingsSection, "modelrevision", "1");
        modelRevision = 1;
    }
    const int onlineSetting = getFromRegIntOr(settingsSection, "onlinemodel", 1);

    if (modelLoadPending == 0)
        return false;
    if (aiLayers.empty() || !aiLayers[0] || modelNames.empty())
        return false;
    if (modelBytes.empty())
        modelBytes.emplace_back();

    std::vector<unsigned char>& bytes = modelBytes[0];
    if (reload && !bytes.empty()) {
        try {
            aiLayers[0]->deallocateModel();
        } catch (...) {
            // The bytes go regardless: the network no longer uses them.
        }
        std::vector<unsigned char>().swap(bytes);
    }
    if (bytes.empty()) {
        bytes = LoadResourceToVector(modelNames[0], system);
        onlineModel = onlineSetting != 0 ? 1 : 0;
    }
    if (bytes.empty()) {
        raiseErrorToast("Failed to load model " + modelNames[0] + " from resources");
        return false;
    }
    if (loadFacadeModel(*aiLayers[0], bytes)) {
        // The previous model's result no longer stands.
        processed = false;
        resultReady = false;
        modelLoadPending = 0;
        return true;
    }
    // modelLoadPending stays, so the next call tries again.
    raiseErrorToast("Failed to parse model " + modelNames[0] + "!Can't continue.\n" + aiLayers[0]->getErrorText(2048));
    return false;
}

bool PhotoEngine::loadNetworksTellingWhy(std::string& failure, std::string& notices)
{
    beginCollectingToasts();
    const bool loaded = LoadModelSystem(ModelSystem::OpenCL) && LoadModel(ModelSystem::OpenCL, false);
    const std::vector<uint64_t> raised = endCollectingToasts();
    std::vector<std::string> why;
    for (const ImGuiToast& toast : ImGui::NotificationsSnapshot())
        if (std::find(raised.begin(), raised.end(), toast.id) != raised.end())
            why.push_back(toast.content);
    if (loaded) {
        // The toasts stay for a window, which a run may never open.
        notices = why.empty() ? std::string() : "While the plug-in's networks were loaded: " + onOneLine(why);
        return true;
    }
    if (!aiLayers.empty() && aiLayers[0])
        why.push_back(aiLayers[0]->getErrorText(2048));
    const std::string text = onOneLine(why);
    failure = "The plug-in's networks could not be loaded: " +
              (text.empty() ? std::string("no reason was given") : text);
    ImGui::RemoveNotifications(raised);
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
    // A quiet text (a run stopped on purpose) never takes the place of an
    // error still waiting to be shown: the toast would show the wrong text.
    if (!raiseFlag && errorFlag)
        return;
    errorText = text;
    ++errorTextWrites;
    if (raiseFlag)
        errorFlag = true;
}

void PhotoEngine::appendErrorText(const std::string& text, bool raiseFlag)
{
    std::lock_guard<std::mutex> lock(predictionLock);
    if (!errorText.empty())
        errorText += "\n";
    errorText += text;
    ++errorTextWrites;
    if (raiseFlag)
        errorFlag = true;
}

//-----------------------------------------------------------------------------
// [SECTION] Release
//-----------------------------------------------------------------------------

// The destructor's release of the networks; the model bytes go after it.
void PhotoEngine::releaseAILayers()
{
    for (AILayers*& facade : aiLayers) {
        if (!facade)
            continue;
        try {
            facade->deallocateImage();
            facade->deallocateModel();
        } catch (...) {
            // Deleting the facade releases what is left.
        }
        delete facade;
        facade = nullptr;
    }
    std::vector<AILayers*>().swap(aiLayers);
}

// ClearImageData's step: the facades' prediction images go with the photo.
void PhotoEngine::releasePredictionImages()
{
    for (AILayers* facade : aiLayers) {
        if (facade)
            facade->deallocateImage();
    }
}
