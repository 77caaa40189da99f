// PhotoEngine: the main window, the one full-window ImGui window of the editor.
//
// Index of this file:
// [SECTION] Main window
// [SECTION] Pending error
// [SECTION] Modals
// [SECTION] Start screen
// [SECTION] Image-list bottom row
//
// LoadMainWindow(W, H), once per frame inside the window's ImGui frame:
//   the host's decimal point for values typed into the sliders
//   the strength slider's position from the bound strength
//   showPendingError                a waiting error becomes a toast, except
//                                   while a list is processed (state 3)
//   "##MainWindow" over the whole window, Enter read
//   ShowNotHappyWindow              the feedback modal, while open
//   drawMainModals                  "Resolution Was Changed"; the progress
//                                   modal, opened while `busy`
//   no photo: drawStartScreen       About, the prompt or "  Select Image  "
//   a photo: ShowMainImageEditor
//   list states 2, 4, 6: drawListBottomRow, then the thumbnail strip
//   the toasts, drawn last so they lie over everything
//
// Only one modal is open at a time: each modal is opened only while no other
// popup is open at the main window's level (ImGui would otherwise replace the
// open one, and two modals asked for in every frame would take turns).
#include "engine/PhotoEngine.h"

#include "engine/BottomRowLayout.h"
#include "engine/ImGuiToast.h"
#include "platform/cursors.h"
#include "platform/file_chooser.h"
#include "ui/editor_style.h"
#include "ui/imgui_keys.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <clocale>
#include <cmath>
#include <mutex>
#include <string>

namespace {

constexpr ImGuiWindowFlags kMainWindowFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
    ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoBringToFrontOnFocus;
constexpr ImGuiWindowFlags kQuestionFlags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                            ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                                            ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize;
constexpr ImGuiWindowFlags kProgressFlags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                            ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                                            ImGuiWindowFlags_AlwaysAutoResize;

const char* const kQuestionTitle = "Resolution Was Changed";
const char* const kImageFilterName = "All images";
const char* const kImageExtensions = "bmp,png,tif,jpg,jpeg,tiff";

// ImGui reads a value typed into a slider (Ctrl + click) with sscanf, which
// takes the C library's decimal point (LC_NUMERIC, the host's), but lets
// only its own decimal point through as the value is typed, '.' unless told:
// under a German locale "50,5" lost its comma and became 505. The host may
// change its locale while the window is open, so the point is taken in every
// frame. People type either mark whatever their locale, so in a slider's
// typed value both '.' and ',' become that point (a slider's value has no
// thousands). A point of several bytes (an Arabic decimal separator) cannot
// be ImGui's one character; '.' stays.
void followTheHostsDecimalPoint()
{
    const char* point = std::localeconv()->decimal_point;
    const bool oneByte = point && point[0] != '\0' && point[1] == '\0';
    ImGuiContext& context = *ImGui::GetCurrentContext();
    context.PlatformLocaleDecimalPoint = oneByte ? point[0] : '.';
    if (context.ActiveId == 0 || context.ActiveId != context.TempInputId)
        return;
    for (ImWchar& typed : ImGui::GetIO().InputQueueCharacters)
        if (typed == '.' || typed == ',')
            typed = ImWchar(context.PlatformLocaleDecimalPoint);
}

// Room for a 200-pixel thumbnail, its name line and a horizontal scroll bar.
int listPanelHeight()
{
    const ImGuiStyle& style = ImGui::GetStyle();
    return int(ImGui::CalcTextSize("Aj").y + 200.0f + style.CellPadding.y + std::trunc(style.ScrollbarSize));
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Main window
//-----------------------------------------------------------------------------

bool PhotoEngine::shortcutHeld(int glfwKey) const
{
    return !dialogHasTheKeys && ImGuiKeys::IsShortcutHeld(glfwKey);
}

void PhotoEngine::LoadMainWindow(int width, int height)
{
    // Space shows the original photo; it must never press a focused button.
    ImGuiKeys::KeepSpaceForTheEditor();
    followTheHostsDecimalPoint();
    // Only this thread writes the strength, so it is read without the lock.
    blendSliderValue = *alphaRef * 100.0f;
    showPendingError();

    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(float(width), float(height)));
    ImGui::Begin("##MainWindow", nullptr, kMainWindowFlags);
    // Enter that confirms a value typed into a slider (Ctrl + click) is the
    // text field's, not Apply, for as long as it is held: the field closes
    // in the frame of the press, and ImGui's key repeat of that same Enter
    // would reach the editor a quarter of a second later and apply. Apply
    // ends the window, so a held Enter is one press, never repeated.
    dialogHasTheKeys = ImGui::IsPopupOpen(feedbackLabel.c_str()) || ImGui::IsPopupOpen(kQuestionTitle);
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left))
        pressIsDoubleClick = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    // The keypad's Enter is Enter too, as it is to a text field.
    const bool enterPressedNow =
        ImGuiKeys::IsPressed(GLFW_KEY_ENTER, false) || ImGuiKeys::IsPressed(GLFW_KEY_KP_ENTER, false);
    if (enterPressedNow)
        enterHeldForTextField = ImGui::GetIO().WantTextInput;
    else if (!ImGuiKeys::IsHeld(GLFW_KEY_ENTER) && !ImGuiKeys::IsHeld(GLFW_KEY_KP_ENTER))
        enterHeldForTextField = false;
    enterPressed = enterPressedNow && !enterHeldForTextField && !dialogHasTheKeys;

    ShowNotHappyWindow();
    drawMainModals();
    const int panelHeight = listPanelHeight();

    if (!imageHandler.image.data)
        drawStartScreen(width, height);
    else
        ShowMainImageEditor(width, height, panelHeight);

    if (BottomRowLayout::ListRowShown(batchState))
        drawListBottomRow(width, height, panelHeight);
    ShowBatchImages(width, height, panelHeight);

    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 5.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(43.0f / 255.0f, 43.0f / 255.0f, 43.0f / 255.0f, 100.0f / 255.0f));
    ImGui::RenderNotifications(int(ImGui::GetWindowWidth()), int(ImGui::GetWindowHeight()));
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    ImGui::End();
}

//-----------------------------------------------------------------------------
// [SECTION] Pending error
//-----------------------------------------------------------------------------

// While a list is processed its errors wait, so the progress window is not
// covered by toasts; they show in the first frame after. An error without a
// title of its own (most of them) is titled "<product> Error".
void PhotoEngine::showPendingError()
{
    std::string text;
    std::string title;
    {
        std::lock_guard<std::mutex> lock(predictionLock);
        if (!errorFlag || batchState == 3)
            return;
        errorFlag = false;
        text = errorText;
        title = errorTitle.empty() ? productTitle + " Error" : errorTitle;
        errorTitle.clear();
    }
    SetToast(kErrorToastMs, text.c_str(), title.c_str());
}

//-----------------------------------------------------------------------------
// [SECTION] Modals
//-----------------------------------------------------------------------------

void PhotoEngine::drawMainModals()
{
    // Neither modal can be moved, and either can stay open while the window
    // changes size (a question waiting for its answer, a long run): both are
    // centred in every frame, or a smaller window would cut them.
    const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
    ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (ImGui::BeginPopupModal(kQuestionTitle, nullptr, kQuestionFlags))
        ShowResolutionWasChangedQuestion();

    ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // "###progress" keeps the modal's id whatever its title says.
    const std::string progressName = progressTitle + "###progress";
    if (ImGui::BeginPopupModal(progressName.c_str(), nullptr, kProgressFlags)) {
        ShowProgressWindow();
        return;
    }
    if (resolutionChangePending) {
        resolutionChangePending = false;
        // The question is about the list's entries: the processing must have
        // stopped before their states can be answered for.
        stopListProcessing();
        batchState = 4;
        ImGui::OpenPopup(kQuestionTitle);
    } else if (busy.load() && !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) {
        ImGui::OpenPopup("###progress");
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Start screen
//-----------------------------------------------------------------------------

void PhotoEngine::drawStartScreen(int width, int height)
{
    // No photo, no tool: whatever cursor the view asked for last is dropped.
    requestCursor(int32_t(CursorKind::Arrow), 0.0f);
    LoginDialog();

    const ImGuiStyle& style = ImGui::GetStyle();
    const float centreX = (float(width) - EditorStyle::ButtonWidth("  About  ") - style.ItemSpacing.x) * 0.5f;
    if (batchState == 2 || batchState == 4) {
        ImGui::SetCursorPos(ImVec2(centreX - EditorStyle::ButtonWidth(" Start Processing "),
                                   float(height) * 0.5f - float(height) / 4.8f));
        ImGui::TextUnformatted("Choose a photo to adjust the settings or ");
        ImGui::SameLine();
        const EditorStyle::AccentColours accent;
        if (ImGui::Button(batchState == 2 ? " Start Processing " : " Resume "))
            startListProcessing();
        return;
    }
    if (batchState == 6)
        return;
    ImGui::SetCursorPos(ImVec2(centreX, float(height) * 0.5f));
    if (ImGui::Button("  Select Image  "))
        chooseImages();
}

// A cancelled chooser gives no path, which LoadMainImage ignores.
void PhotoEngine::chooseImages()
{
    LoadMainImage(SelectImageFileMultiple(kImageFilterName, kImageExtensions));
}

//-----------------------------------------------------------------------------
// [SECTION] Image-list bottom row
//-----------------------------------------------------------------------------

void PhotoEngine::drawListBottomRow(int width, int height, int panelHeight)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::SetCursorPosY(float(height - panelHeight) - 2.0f * style.DisplayWindowPadding.y);

    const bool photoLoaded = imageHandler.image.data != nullptr;
    if (!photoLoaded) {
        // The list's settings can be set before any photo is opened; there is
        // no preview to redraw.
        ImGui::PushItemWidth(float(width) / 4.5f);
        PutSecondSlider();
        strengthSlider();
        ImGui::PopItemWidth();
        ImGui::SameLine();
        ShowResolutionSelector();
    }

    ImGui::SameLine(BottomRowLayout::ListButtonsX(float(width), photoLoaded, batchState));
    if (ImGui::Button("  Add Images  "))
        chooseImages();
    ImGui::SameLine();
    if (ImGui::Button(" Clear List ") && !pressIsDoubleClick) {
        ClearBatching();
        batchState = 0;
    }
}
