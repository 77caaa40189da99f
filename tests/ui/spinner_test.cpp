/*
 * Tests the Spinner widget by drawing it in a headless frame and capturing the vertices it adds to
 * the window's draw list, along with its return value and item rectangle. drawSpinner notes the
 * vertex count before the call, so only the spinner's own vertices are collected. The tests check
 * the item's size and that the stroke lies on its circle, that the arc moves as the context's time
 * advances, and that a spinner placed far below the window draws nothing and returns false.
 */
#include "tests/engine/headless_ui.h"
#include "ui/spinner.h"

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <cmath>

namespace {

// The vertices the body added to the test window's draw list.
struct DrawnSpinner {
    bool visible = false;
    ImVec2 itemMin, itemMax;
    std::vector<ImVec2> vertices;
};

DrawnSpinner drawSpinner(engine_test::HeadlessUi& ui, ImVec2 cursor, float radius, int thickness)
{
    DrawnSpinner drawn;
    ui.frame([&] {
        ImGui::SetCursorPos(cursor);
        ImDrawList* list = ImGui::GetWindowDrawList();
        const int before = list->VtxBuffer.Size;
        drawn.visible = ImGui::Spinner("##busy", radius, thickness, IM_COL32(230, 230, 230, 255));
        drawn.itemMin = ImGui::GetItemRectMin();
        drawn.itemMax = ImGui::GetItemRectMax();
        for (int i = before; i < list->VtxBuffer.Size; ++i)
            drawn.vertices.push_back(list->VtxBuffer[i].pos);
    });
    return drawn;
}

TEST(Spinner, DrawsAnArcOnItsCircleWhenVisible)
{
    engine_test::HeadlessUi ui;
    const float radius = 12.0f;
    const int thickness = 3;
    const DrawnSpinner drawn = drawSpinner(ui, ImVec2(40.0f, 60.0f), radius, thickness);

    ASSERT_TRUE(drawn.visible);
    const float padY = ImGui::GetStyle().FramePadding.y;
    EXPECT_FLOAT_EQ(2.0f * radius, drawn.itemMax.x - drawn.itemMin.x);
    // The item's height includes the frame padding above and below the circle, so the centre sits
    // radius plus padY below the item's top.
    EXPECT_FLOAT_EQ(2.0f * (radius + padY), drawn.itemMax.y - drawn.itemMin.y);

    // Every vertex of the stroke lies on the circle about the item's centre,
    // within the line's half width (and the anti-aliasing fringe).
    ASSERT_FALSE(drawn.vertices.empty());
    const ImVec2 centre(drawn.itemMin.x + radius, drawn.itemMin.y + radius + padY);
    for (const ImVec2& v : drawn.vertices) {
        const float distance = std::hypot(v.x - centre.x, v.y - centre.y);
        EXPECT_NEAR(radius, distance, thickness * 0.5f + 1.5f);
    }
}

TEST(Spinner, ArcMovesWithTheContextsTime)
{
    engine_test::HeadlessUi ui;
    const DrawnSpinner first = drawSpinner(ui, ImVec2(40.0f, 60.0f), 12.0f, 2);
    // DeltaTime, set before the second frame, advances the context's time, which the first
    // vertex's position must follow.
    ImGui::GetIO().DeltaTime = 0.25f;
    const DrawnSpinner later = drawSpinner(ui, ImVec2(40.0f, 60.0f), 12.0f, 2);
    ASSERT_FALSE(first.vertices.empty());
    ASSERT_FALSE(later.vertices.empty());
    EXPECT_TRUE(first.vertices[0].x != later.vertices[0].x || first.vertices[0].y != later.vertices[0].y);
}

TEST(Spinner, ClippedAwayItDrawsNothingAndSaysSo)
{
    engine_test::HeadlessUi ui;
    // A cursor y of 5000 lies far below the headless window, so the item is clipped.
    const DrawnSpinner drawn = drawSpinner(ui, ImVec2(40.0f, 5000.0f), 12.0f, 2);
    EXPECT_FALSE(drawn.visible);
    EXPECT_TRUE(drawn.vertices.empty());
}

} // namespace
