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

#include "engine/NetScale.h"
#include "ui/imgui_keys.h"
#include "utils/settings_store.h"

#include <string>

//-----------------------------------------------------------------------------
// [SECTION] Estimate
//-----------------------------------------------------------------------------

// Not built yet: -1.0 means no estimate was made.
float PhotoEngine::FaceSizePredict()
{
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
        if (ImGuiKeys::IsHeld(GLFW_KEY_0 + digit))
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
