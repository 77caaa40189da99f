// Looks the editor's screens share.
#pragma once

#include <imgui.h>

#include <string>

namespace EditorStyle {

// The accent of the main action buttons (" Apply ", " Start Processing ",
// " Resume "): pushed for the lifetime of the object, popped with it.
class AccentColours {
public:
    AccentColours()
    {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.9f, 0.9f, 0.9f, 0.97f));
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.023f, 0.388f, 0.858f, 0.97f));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.023f, 0.388f, 0.858f, 0.65f));
    }
    ~AccentColours() { ImGui::PopStyleColor(3); }
    AccentColours(const AccentColours&) = delete;
    AccentColours& operator=(const AccentColours&) = delete;
};

// A button that shows something while held ("Original", "Preview"), while it
// shows it: dimmed text and the accent's blue when pressed. Pushed for the
// lifetime of the object when `held`, popped with it.
class HeldColours {
public:
    explicit HeldColours(bool held) : held_(held)
    {
        if (!held_)
            return;
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.9f, 0.9f, 0.9f, 0.65f));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.023f, 0.388f, 0.858f, 0.95f));
    }
    ~HeldColours()
    {
        if (held_)
            ImGui::PopStyleColor(2);
    }
    HeldColours(const HeldColours&) = delete;
    HeldColours& operator=(const HeldColours&) = delete;

private:
    bool held_;
};

// The width ImGui::Button gives a button of that label: its text (up to a
// "##") and the frame padding on both sides.
inline float ButtonWidth(const char* label)
{
    return ImGui::CalcTextSize(label, nullptr, true).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

// A name put into a printf-style format of a widget ("Blend: %.0f") must not
// act as a format itself.
inline std::string EscapeFormat(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        escaped += c;
        if (c == '%')
            escaped += '%';
    }
    return escaped;
}

} // namespace EditorStyle
