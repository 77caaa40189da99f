// PhotoEngine: the feedback dialog and its upload.
//
// Index of this file:
// [SECTION] Button and dialog
// [SECTION] Upload
//
// " Not happy? "        opens the modal of the same id
// ShowNotHappyWindow()  header image, the explanation, the licence link
//                       (xdg-open, no shell), " Send photo ", "  Close  "
//                       (or Escape); centred in the window every frame
// SendFeedbackPhoto()   the photo as it was loaded, as PNG, to the feedback
//                       service (FeedbackUpload.h); the answer as a toast
#include "engine/PhotoEngine.h"

#include "engine/FeedbackUpload.h"
#include "platform/url_opener.h"
#include "ui/editor_style.h"
#include "ui/imgui_keys.h"
#include "utils/settings_store.h"

#include <imgui.h>

#include <string>

namespace {

using EditorStyle::ButtonWidth;

// Where "End-User License Agreement." leads unless the setting "licenceUrl"
// names another https page.
const char* const kDefaultLicenceUrl = "https://corvalle.example/mirevo/licence";

// Only a web page is opened: a setting naming anything else (a file, another
// scheme) is ignored, as is a desktop without a browser.
void openLicencePage(const std::string& settingsSection)
{
    const std::string url = getFromReg(settingsSection, "licenceUrl", kDefaultLicenceUrl);
    if (url.rfind("https://", 0) == 0)
        openUrlInBrowser(url);
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Button and dialog
//-----------------------------------------------------------------------------

void PhotoEngine::ShowNotHappyButton()
{
    if (ImGui::Button(feedbackLabel.c_str()))
        ImGui::OpenPopup(feedbackLabel.c_str());
    ImGui::SameLine();
}

void PhotoEngine::ShowNotHappyWindow()
{
    // The dialog cannot be moved, so it follows the window: centred once, a
    // window shrunk under it left its Close out of reach.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(feedbackLabel.c_str(), nullptr,
                                ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                    ImGuiWindowFlags_AlwaysAutoResize))
        return;
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::Image(headerTexture, ImVec2(758.0f, 185.0f), ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f),
                 ImVec4(1.0f, 1.0f, 1.0f, 1.0f), ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    ImGui::SetWindowFontScale(0.82f);
    ImGui::TextUnformatted("For better result, you can change the portrait scale at the bottom left of the window.");
    ImGui::TextUnformatted(
        "If you are still unhappy with the result, please send us the photo so we could improve our neural net.");
    ImGui::TextUnformatted("By submitting the photo you are agreeing to our ");
    ImGui::SameLine(ImGui::CalcTextSize(" By submitting the photo you are agreeing to our ").x);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - 0.5f * style.ItemInnerSpacing.x);
    // Drawn like a link: a button on the dialog's own colour.
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.1f, 0.1f, 0.1f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.1f, 0.1f, 0.1f, 1.0f));
    if (ImGui::Button("End-User License Agreement."))
        openLicencePage(settingsSection);
    ImGui::PopStyleColor(2);
    DisableTranslate();
    ImGui::Spacing();
    ImGui::Spacing();

    ImGui::SameLine(ImGui::GetWindowWidth() - ButtonWidth(" Send photo ") - ButtonWidth("  Close  ") -
                    2.0f * style.ItemSpacing.x - style.DisplayWindowPadding.x);
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.023f, 0.388f, 0.858f, 0.97f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.023f, 0.388f, 0.858f, 0.65f));
    const bool send = ImGui::Button(" Send photo ");
    ImGui::PopStyleColor(2);
    if (send) {
        SendFeedbackPhoto();
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    // Escape closes the dialog as Close does (ImGui leaves a modal open),
    // unless a text field takes the key. Nothing else in the editor acts on
    // Escape.
    const bool escape = ImGuiKeys::IsPressed(GLFW_KEY_ESCAPE, false) && !ImGui::GetIO().WantTextInput;
    if (ImGui::Button("  Close  ") || escape)
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

//-----------------------------------------------------------------------------
// [SECTION] Upload
//-----------------------------------------------------------------------------

void PhotoEngine::SendFeedbackPhoto()
{
    FeedbackSettings settings = readFeedbackSettings(settingsSection);
    // The address the engine holds wins over the stored one.
    if (!emailAddress.empty())
        settings.email = emailAddress;
    const std::string answer = uploadFeedbackPhoto(settings, imageHandler.image, settingsSection);
    if (answer == "ok")
        SetToast(5000, "Thank you!", "Your photo has been uploaded");
    else
        SetToast(30000, shownAnswer(answer), productTitle + " Error");
}
