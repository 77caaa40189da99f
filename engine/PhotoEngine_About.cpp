// PhotoEngine: the About button and its diagnostic text.
//
// Index of this file:
// [SECTION] About
#include "engine/PhotoEngine.h"

#include "AILayers/AILayers.h"
#include "engine/ImGuiToast.h"
#include "utils/settings_store.h"

#include <imgui.h>

#include <string>

//-----------------------------------------------------------------------------
// [SECTION] About
//-----------------------------------------------------------------------------

void PhotoEngine::LoginDialog()
{
    if (!ImGui::Button("  About  "))
        return;
    // Alone on screen for a minute: earlier messages would push it up.
    ImGui::RemoveAllNotifications();
    const std::string text = displayName + versionText + "\nDevice used:\n" + GetAboutMessage();
    SetToast(60000, text.c_str(), "About this software");
}

// Engine, model and GPU settings, for a user's report. The facade's queries
// take no lock: the button is drawn while no model is being loaded.
std::string PhotoEngine::GetAboutMessage()
{
    AILayers* retouch = aiLayers.empty() ? nullptr : aiLayers[0];
    char engineText[1024] = "No data";
    int deviceCount = 0;
    if (retouch)
        retouch->getNNEngineInformation(productTitle.c_str(), engineText, &deviceCount);
    const size_t modelSize = modelBytes.empty() ? 0 : modelBytes[0].size();
    const std::string modelText = retouch ? retouch->getModelInformation(productTitle.c_str(), 0) : "No data";
    return std::string(engineText) + "\n\n" + "Model memory: <" + std::to_string(modelSize) + "> (" + modelText +
           ")\n" + "GUI GPU disable <" + getFromReg(settingsSection, "DISABLE_GPU", "") + ">\nGPU device index <" +
           getFromReg(settingsSection, "ailayersFlags", "") + ">\n";
}
