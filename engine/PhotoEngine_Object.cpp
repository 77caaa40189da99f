// PhotoEngine: the object itself.
//
// Index of this file:
// [SECTION] Construction and release
// [SECTION] Bindings
// [SECTION] Settings JSON
// [SECTION] Window menu actions
// [SECTION] Small members
#include "engine/PhotoEngine.h"

#include "engine/FreeImageLibrary.h"
#include "engine/one_line.h"
#include "utils/settings_store.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <ctime>

//-----------------------------------------------------------------------------
// [SECTION] Construction and release
//-----------------------------------------------------------------------------

PhotoEngine::PhotoEngine()
{
    FreeImageLibrary::acquire();
    imageHandler.memoryCheck = [this](int64_t width, int64_t height, uint64_t decodedBytes) {
        return photoMemoryRefusal(width, height, decodedBytes, true, true);
    };
    // The settings store never makes its folder; without it nothing the
    // engine or the inference engine records would persist.
    createSettingsFolder();
}

// The order matters: threads that use the photo end first; the networks are
// unloaded before the model bytes they point into are released.
PhotoEngine::~PhotoEngine()
{
    if (netThread.joinable())
        netThread.join();
    ClearBatching();
    ClearImageData();
    releaseAILayers();
    std::vector<std::vector<unsigned char>>().swap(modelBytes);
    if (modelThread.joinable())
        modelThread.join();
    ClearHandles();
    FreeImageLibrary::release();
}

//-----------------------------------------------------------------------------
// [SECTION] Bindings
//-----------------------------------------------------------------------------

void PhotoEngine::SetAlpha(float& value)
{
    alphaRef = &value;
}

void PhotoEngine::SetSecondAlpha(float& value)
{
    secondAlphaRef = &value;
}

void PhotoEngine::SetSkinType(int& value)
{
    skinTypeRef = &value;
}

void PhotoEngine::SetResolution(int& value)
{
    resolutionRef = &value;
}

void PhotoEngine::SetMask(bool& value)
{
    maskRef = &value;
}

void PhotoEngine::SetAutoMask(bool& value)
{
    autoMaskRef = &value;
}

//-----------------------------------------------------------------------------
// [SECTION] Settings JSON
//-----------------------------------------------------------------------------

// The keys come out in the library's sorted order; strength and warmth are the
// single-precision values widened, the layer option an integer, not a boolean.
std::string PhotoEngine::GetSettingsInJson()
{
    nlohmann::json settings;
    settings["Alpha1"] = double(*alphaRef);
    settings["Alpha2"] = double(*secondAlphaRef);
    settings["Layer"] = *maskRef ? 1 : 0;
    settings["Scale"] = *resolutionRef;
    return settings.dump();
}

// The text is only checked: the engine keeps its own settings.
int PhotoEngine::SetSettingsFromJson(std::string text)
{
    const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false, false);
    return parsed.is_discarded() ? -1 : 0;
}

//-----------------------------------------------------------------------------
// [SECTION] Window menu actions
//-----------------------------------------------------------------------------

// The menu's choices live only in the settings file, for the next engine: one
// the file did not take would be lost without a word, the menu having closed
// as if it had worked.
void PhotoEngine::storeMenuChoice(const std::string& name, const std::string& value)
{
    if (!storeSetting(settingsSection, name, value))
        raiseErrorToast("The choice could not be saved: the settings file " + toastPath(settingsFilePath()) +
                        " cannot be written.");
}

void PhotoEngine::switchGPU(int index)
{
    storeMenuChoice("ailayersFlags", std::to_string(index));
}

// A menu action must not throw out of a frame, so a stored text that is not a
// number counts as the default 0.
void PhotoEngine::disableGPU(int value)
{
    if (value < 0)
        value = getFromRegIntOr(settingsSection, "DISABLE_GPU", 0) ^ 1;
    storeMenuChoice("DISABLE_GPU", std::to_string(value));
}

std::string PhotoEngine::CheckVersion(bool /*unused*/)
{
    return "0";
}

//-----------------------------------------------------------------------------
// [SECTION] Small members
//-----------------------------------------------------------------------------

bool PhotoEngine::CheckDlls()
{
    return true;
}

void PhotoEngine::InitUserData()
{
}

void PhotoEngine::UpdateMessage()
{
    constexpr long long kThirtyDays = 2592000;
    const long long now = static_cast<long long>(std::time(nullptr));
    const long long last = getFromRegIntOr(settingsSection, "update_message_time", 0);
    if (now - last <= kThirtyDays)
        return;
    setToReg(settingsSection, "update_message_time", std::to_string(now));
    std::lock_guard<std::mutex> lock(predictionLock);
    errorText = "A newer version of " + productTitle + " may be available. Please check for updates.";
    errorTitle = productTitle + " Notification";
    errorFlag = true;
}

bool PhotoEngine::DisableTranslate()
{
    return ImGui::GetCurrentContext() != nullptr && ImGui::IsItemHovered();
}
