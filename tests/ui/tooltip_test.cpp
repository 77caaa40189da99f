#include "tests/engine/headless_ui.h"
#include "tests/support/test_support.h"
#include "ui/tooltip.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

// A modal is opened in one frame and shown from the next; in that first
// frame a tooltip appears outside it, as when the pointer rests on a button
// of the editor while its progress window opens. Dear ImGui 1.86 aborts on
// that; the tooltip must wait until no modal covers its window. Run in a
// child, since the failure is an abort.
TEST(Tooltip, NeverOpensBehindAModalAndShowsInsideOne)
{
    const int status = testing_support::runInChild([] {
        engine_test::HeadlessUi ui;
        ui.bareFrame([] {
            ImGui::Begin("main");
            ImGui::OpenPopup("modal");
            ImGui::End();
        });
        bool insideShown = false;
        for (int frame = 0; frame < 3; ++frame) {
            ui.bareFrame([&] {
                ImGui::Begin("main");
                if (ImGui::BeginPopupModal("modal")) {
                    ImGuiTooltip::Show("inside");
                    ImGui::EndPopup();
                }
                ImGuiTooltip::Show("behind");
                ImGui::End();
                const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
                insideShown = insideShown || (tooltip && tooltip->Active);
            });
        }
        return insideShown ? 0 : 2;
    });
    EXPECT_EQ(status, 0) << "2: no tooltip inside the modal; 134: aborted";
}
