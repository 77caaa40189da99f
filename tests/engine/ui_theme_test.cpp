// The editor's grey theme, colour by colour.
#include "engine/UiTheme.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <vector>

namespace {

// Each test gets a fresh context, so SetupThemes starts from ImGui's default style and cannot see
// a previous test's changes.
class Theme : public ::testing::Test {
protected:
    void SetUp() override { context_ = ImGui::CreateContext(); }
    void TearDown() override { ImGui::DestroyContext(context_); }
    ImGuiContext* context_ = nullptr;
};

struct GreyCase {
    ImGuiCol colour;
    float level;
    float alpha;
};

// Four grey levels, one each for text, headers, framed areas and window bodies. Every styled
// colour has equal red, green and blue at one of these levels, plus its own alpha.
const float kText = 0.9f, kHead = 0.25f, kArea = 0.2f, kBody = 0.1f;

TEST_F(Theme, GreysAndAlphasOfTheStyledColours)
{
    // SetupThemes writes into the current context's style, which is the one the fixture created.
    SetupThemes();
    // Two greys fall outside the four levels: disabled text at 105/255 and table headers at
    // 165/255.
    const std::vector<GreyCase> cases = {
        {ImGuiCol_Text, kText, 1.0f},
        {ImGuiCol_TextDisabled, 105.0f / 255.0f, 1.0f},
        {ImGuiCol_WindowBg, kBody, 1.0f},
        {ImGuiCol_PopupBg, kBody, 0.95f},
        {ImGuiCol_Border, kBody, 1.0f},
        {ImGuiCol_BorderShadow, kBody, 1.0f},
        {ImGuiCol_FrameBg, kArea, 0.7f},
        {ImGuiCol_FrameBgHovered, kHead, 0.5f},
        {ImGuiCol_FrameBgActive, kHead, 0.5f},
        {ImGuiCol_TitleBg, kBody, 1.0f},
        {ImGuiCol_TitleBgActive, kBody, 1.0f},
        {ImGuiCol_TitleBgCollapsed, kArea, 0.1f},
        {ImGuiCol_MenuBarBg, kArea, 0.1f},
        {ImGuiCol_ScrollbarBg, kArea, 0.1f},
        {ImGuiCol_ScrollbarGrab, kHead, 0.9f},
        {ImGuiCol_ScrollbarGrabHovered, kHead, 0.95f},
        {ImGuiCol_ScrollbarGrabActive, kHead, 1.0f},
        {ImGuiCol_CheckMark, kText, 1.0f},
        {ImGuiCol_SliderGrab, kText, 0.7f},
        {ImGuiCol_SliderGrabActive, kText, 0.8f},
        {ImGuiCol_Button, kHead, 0.8f},
        {ImGuiCol_ButtonHovered, kHead, 0.9f},
        {ImGuiCol_ButtonActive, kHead, 0.1f},
        {ImGuiCol_Header, kHead, 1.0f},
        {ImGuiCol_HeaderHovered, kHead, 1.0f},
        {ImGuiCol_HeaderActive, kHead, 1.0f},
        {ImGuiCol_ResizeGrip, kHead, 1.0f},
        {ImGuiCol_ResizeGripHovered, kHead, 1.0f},
        {ImGuiCol_ResizeGripActive, kHead, 1.0f},
        {ImGuiCol_PlotLines, kText, 1.0f},
        {ImGuiCol_PlotHistogram, kText, 1.0f},
        {ImGuiCol_PlotLinesHovered, kHead, 1.0f},
        {ImGuiCol_PlotHistogramHovered, kHead, 1.0f},
        {ImGuiCol_TableHeaderBg, 165.0f / 255.0f, 1.0f},
        {ImGuiCol_TextSelectedBg, kText, 0.3f},
    };
    const ImVec4* colours = ImGui::GetStyle().Colors;
    for (const GreyCase& c : cases) {
        SCOPED_TRACE(ImGui::GetStyleColorName(c.colour));
        const ImVec4& colour = colours[c.colour];
        EXPECT_FLOAT_EQ(c.level, colour.x);
        EXPECT_FLOAT_EQ(c.level, colour.y);
        EXPECT_FLOAT_EQ(c.level, colour.z);
        EXPECT_FLOAT_EQ(c.alpha, colour.w);
    }
}

TEST_F(Theme, RoundedCornersAndTheRestOfTheDarkStyle)
{
    ImGuiStyle dark;
    // The reference is the dark preset applied to a default-constructed style, so its non-colour
    // fields are ImGui's defaults.
    ImGui::StyleColorsDark(&dark);
    SetupThemes();
    const ImGuiStyle& style = ImGui::GetStyle();
    // All six of these roundings are set to 4, while tab rounding keeps its default.
    for (float rounding : {style.WindowRounding, style.ChildRounding, style.FrameRounding, style.GrabRounding,
             style.PopupRounding, style.ScrollbarRounding})
        EXPECT_EQ(4.0f, rounding);
    EXPECT_EQ(dark.TabRounding, style.TabRounding);
    // These colours must equal the dark preset's, so SetupThemes leaves them as the dark colours.
    // Only red and alpha are compared.
    for (ImGuiCol untouched : {ImGuiCol_ChildBg, ImGuiCol_Separator, ImGuiCol_Tab, ImGuiCol_TabActive,
             ImGuiCol_TableBorderStrong, ImGuiCol_DragDropTarget, ImGuiCol_NavHighlight, ImGuiCol_ModalWindowDimBg}) {
        SCOPED_TRACE(ImGui::GetStyleColorName(untouched));
        EXPECT_EQ(dark.Colors[untouched].x, style.Colors[untouched].x);
        EXPECT_EQ(dark.Colors[untouched].w, style.Colors[untouched].w);
    }
}

} // namespace
