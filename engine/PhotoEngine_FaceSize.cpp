// PhotoEngine: the face-size estimate and the network downscale factor.
//
// Index of this file:
// [SECTION] Estimate
// [SECTION] Network scale
// [SECTION] Model revision
//
// The selector that lets the user override the class is drawn in
// PhotoEngine_FaceSizeSelector.cpp; the rules of class and factor are in
// NetScale.h.
#include "engine/PhotoEngine.h"

#include "AILayers/AILayers.h"
#include "engine/DisplayImage.h"
#include "engine/NetScale.h"
#include "ui/imgui_keys.h"
#include "utils/settings_store.h"

#include <memory>
#include <new>
#include <string>

//-----------------------------------------------------------------------------
// [SECTION] Estimate
//-----------------------------------------------------------------------------

// One estimate per photo: LoadTexture clears faceSizeEstimated for every
// photo it takes (it says why), so a second call for the same photo makes
// none. The network runs whatever "faceSize" says; the setting only decides
// whether its answer is used.
float PhotoEngine::FaceSizePredict()
{
    if (modelNames.size() < 2 || modelNames[1].empty())
        return 0.0f;
    const std::string setting = getFromReg(settingsSection, "faceSize", "1");
    const bool used = setting.empty() || setting[0] == '1';
    if (faceSizeEstimated)
        return used ? -1.0f : 0.0f;

    // A face-size network that could not be read (its toast said so) has
    // nothing to run: asked anyway, the empty network failed on every device
    // and the user was told to install OpenCL drivers.
    AILayers* facade = aiLayers.size() > 1 ? aiLayers[1] : nullptr;
    const image_template<float>& photo = imageHandler.image;
    if (!facade || !facade->modelLoaded() || !photo.data || faceInputWidth <= 0 || faceInputHeight <= 0)
        return -1.0f;

    const size_t inputSamples = size_t(faceInputWidth) * size_t(faceInputHeight) * 3;
    std::unique_ptr<float[]> input(new (std::nothrow) float[inputSamples]);
    if (!input)
        return -1.0f;
    boxAverageRGB(photo.data, photo.width, photo.height, input.get(), faceInputWidth, faceInputHeight, 3);

    const float* out = nullptr;
    std::string facadeText;
    try {
        out = facade->predictFloat(input.get(), unsigned(faceInputWidth), unsigned(faceInputHeight), 3, false, true);
        input.reset();
        // Always collected, so a harmless report (a skipped device) does not
        // wait in the program-wide log for a later failure to show it.
        facadeText = facade->getErrorText(2048);
    } catch (...) {
        status = EngineStatus::Failed;
        return -1.0f;
    }

    // The output decides: the log may hold reports of a run that succeeded.
    if (out) {
        faceSizeEstimated = true;
        return used ? out[0] : 0.0f;
    }
    const EngineStatus current = status.load();
    appendErrorText("Failed to process image for face size\n" + facadeText + "\n",
                    current != EngineStatus::Aborted && current != EngineStatus::Reloading);
    return -1.0f;
}

//-----------------------------------------------------------------------------
// [SECTION] Network scale
//-----------------------------------------------------------------------------

// The prediction thread calls this holding predictionLock, under which the
// selector writes the choice and scaleFactor.
int PhotoEngine::CalcNetDownscaleK(int base)
{
    int portraitClass = portraitClassOf(faceSizeEstimate);
    if (*resolutionRef != 0)
        portraitClass = *resolutionRef;
    const image_template<float>& photo = imageHandler.image;
    return netDownscaleFactor(portraitClass, base, scaleFactor, photo.width, photo.height);
}

//-----------------------------------------------------------------------------
// [SECTION] Model revision
//-----------------------------------------------------------------------------

bool PhotoEngine::SwitchModelRevision()
{
    const int old = modelRevision;
    // Checked in order, so the highest held digit wins.
    int revision = old;
    for (int digit = 0; digit <= 6; ++digit) {
        if (shortcutHeld(GLFW_KEY_0 + digit))
            revision = digit;
    }
    if (revision == old)
        return false;
    modelRevision = revision;
    SetToast(5000, "Switch model to " + std::to_string(revision), "");
    setToReg(settingsSection, "modelrevision", std::to_string(revision));
    return true;
}

bool PhotoEngine::LiveIcons()
{
    return false;
}
