/*
 * Reserves a box through ItemSize and ItemAdd, then strokes an open path whose start, length and
 * rotation come from the context's time, so each new frame draws it further on.
 */
#include "ui/spinner.h"

#include <imgui_internal.h>

#include <cmath>

namespace ImGui {

bool Spinner(const char* label, float radius, int thickness, const ImU32& color)
{
    ImGuiWindow* window = GetCurrentWindow();
    if (window->SkipItems)
        return false;

    const ImGuiContext& context = *GImGui;
    const ImGuiStyle& style = context.Style;
    const ImGuiID id = window->GetID(label);
    const ImVec2 origin = window->DC.CursorPos;
    // With radius 10 and FramePadding.y 3 the box is 20 × 26 and the centre lies 13 below its top.
    const ImVec2 size(radius * 2.0f, (radius + style.FramePadding.y) * 2.0f);
    const ImRect box(origin, ImVec2(origin.x + size.x, origin.y + size.y));
    ItemSize(box, style.FramePadding.y);
    if (!ItemAdd(box, id))
        return false;

    // The arc's tail chases its head: the start moves with |sin| of the time
    // while the end stays 27/30 of a turn on, and the whole turns 8 rad/s.
    constexpr int kPoints = 30;
    const float time = float(context.Time);
    // startStep runs 0 to 25 (|sin| times 25, truncated): at 0 the arc spans 27 of 30 steps, at 25
    // only 2, so the tail chases the head.
    const int startStep = int(std::fabs(std::sin(time * 1.8f) * float(kPoints - 5)));
    const float startAngle = IM_PI * 2.0f * float(startStep) / float(kPoints);
    const float endAngle = IM_PI * 2.0f * float(kPoints - 3) / float(kPoints);
    const ImVec2 centre(origin.x + radius, origin.y + radius + style.FramePadding.y);

    ImDrawList* drawList = window->DrawList;
    drawList->PathClear();
    for (int i = 0; i < kPoints; ++i) {
        const float angle = startAngle + (float(i) / float(kPoints)) * (endAngle - startAngle) + time * 8.0f;
        drawList->PathLineTo(ImVec2(centre.x + std::cos(angle) * radius, centre.y + std::sin(angle) * radius));
    }
    drawList->PathStroke(color, ImDrawFlags_None, float(thickness));
    return true;
}

} // namespace ImGui
