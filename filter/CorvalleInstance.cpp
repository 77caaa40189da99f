/*
 * Holds the instance helpers the exported calls share. They reset the engine for a new photo, hand
 * it a caller's image and report a refusal, and store settings in the instance before binding them
 * into the engine. A scope object collects the toasts a windowless call raises and removes them
 * when it ends, and a check refuses settings that are not finite.
 */
#include "filter/CorvalleInstance.h"

#include "engine/ImGuiToast.h"
#include "engine/RetouchableSize.h"
#include "filter/exported_api.h"
#include "filter/setting_ranges.h"

#include <cmath>

void CorvalleInstance::startNewPhoto()
{
    engine->ClearImageData();
    engine->status = EngineStatus::Running;
}

namespace {

void reportRefusedBuffer(const std::string& reason)
{
    printConsoleLine("Error loading the image from buffer" + (reason.empty() ? "" : ": " + reason));
}

} // namespace

bool CorvalleInstance::loadCallerPhoto(std::unique_ptr<float[]> rgb, uint32_t width, uint32_t height)
{
    // Refused before the engine is touched: it would compute nothing.
    const std::string tooSmall = photoTooSmallReason(width, height);
    // Returns before startNewPhoto, so the engine keeps its previous photo and status.
    if (!tooSmall.empty()) {
        reportRefusedBuffer(tooSmall);
        return false;
    }
    startNewPhoto();
    // The pixels are released to the engine here (3 channels), whatever LoadTexture returns.
    if (engine->LoadTexture(rgb.release(), int(width), int(height), 3))
        return true;
    // The reason is copied before ClearImageData runs.
    const std::string reason = engine->intakeFailure;
    engine->ClearImageData();
    reportRefusedBuffer(reason);
    return false;
}

void CorvalleInstance::bindSettings(int32_t newResolution, float newStrength, float newWarmth)
{
    resolution = newResolution;
    // The stored values are the clamped ones, so the instance reports what the engine was given.
    strength = clampStrength(newStrength);
    warmth = clampWarmth(newWarmth);
    engine->SetResolution(resolution);
    engine->SetAlpha(strength);
    engine->SetSecondAlpha(warmth);
}

void CorvalleInstance::bindLayerOption(bool newLayerOption)
{
    layerOption = newLayerOption;
    engine->SetMask(layerOption);
}

WindowlessCall::WindowlessCall(PhotoEngine& engine) : engine_(engine)
{
    engine_.beginCollectingToasts();
}

WindowlessCall::~WindowlessCall()
{
    try {
        // Removes only the toasts raised since the constructor; a destructor must not let an
        // exception out.
        ImGui::RemoveNotifications(engine_.endCollectingToasts());
    } catch (...) {
        // Out of memory while taking them back: they stay, nothing worse.
    }
}

bool refuseNonFiniteSettings(float strength, float warmth) noexcept
{
    if (std::isfinite(strength) && std::isfinite(warmth))
        return false;
    // The function is noexcept: an exception from building or printing the line would end the
    // process, so it is caught.
    try {
        printConsoleLine("Invalid settings: " + nonFiniteSettingsProblem(strength, warmth));
    } catch (...) {
        // Refused all the same; only the line is lost.
    }
    return true;
}
