// Toasts: the record, the program-wide list and its drawing.
//
// Index of this file:
// [SECTION] Record
// [SECTION] Toast clock
// [SECTION] Toast list
// [SECTION] Drawing
//
// RenderNotifications(width, height), once per frame at the end of the main window:
//   for each toast, oldest first
//     expired?            -> removed, the walk goes on with the next one
//     opacity from age    -> fade in, hold, fade out
//     one auto-sized window per toast, pivot at its bottom centre,
//     placed above the previous one (10 points apart), no taller than the
//     room above its foot
//     title, separator, content as plain text (scrolled when the room is
//     too small for it); a click on either removes it
#include "engine/ImGuiToast.h"

#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

//-----------------------------------------------------------------------------
// [SECTION] Record
//-----------------------------------------------------------------------------

void copyToastText(char (&field)[4096], const char* text)
{
    std::memset(field, 0, sizeof(field));
    if (!text)
        return;
    size_t length = strnlen(text, sizeof(field) - 1);
    // A text cut short ends before the character the cut would split.
    if (text[length] != '\0')
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    std::memcpy(field, text, length);
}

void ImGuiToast::set_title(const char* format, ...)
{
    if (!format)
        return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(title, sizeof(title), format, args);
    va_end(args);
}

void ImGuiToast::set_content(const char* format, ...)
{
    if (!format)
        return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(content, sizeof(content), format, args);
    va_end(args);
}

namespace ImGui {

//-----------------------------------------------------------------------------
// [SECTION] Toast clock
//-----------------------------------------------------------------------------

namespace {

int64_t steadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::atomic<ToastClockFunction> toastClock{&steadyNow};

} // namespace

int64_t ToastClockNow()
{
    return toastClock.load()();
}

void SetToastClock(ToastClockFunction now)
{
    toastClock.store(now ? now : &steadyNow);
}

//-----------------------------------------------------------------------------
// [SECTION] Toast list
//-----------------------------------------------------------------------------

namespace {

std::mutex notificationsMutex;
std::vector<ImGuiToast> notifications;
uint64_t lastNotificationId = 0;

} // namespace

uint64_t InsertNotification(const ImGuiToast& toast)
{
    std::lock_guard<std::mutex> lock(notificationsMutex);
    notifications.push_back(toast);
    notifications.back().id = ++lastNotificationId;
    return lastNotificationId;
}

void RemoveNotifications(const std::vector<uint64_t>& ids)
{
    if (ids.empty())
        return;
    std::lock_guard<std::mutex> lock(notificationsMutex);
    notifications.erase(std::remove_if(notifications.begin(), notifications.end(),
                                       [&ids](const ImGuiToast& toast) {
                                           return std::find(ids.begin(), ids.end(), toast.id) != ids.end();
                                       }),
                        notifications.end());
}

void RemoveAllNotifications()
{
    std::lock_guard<std::mutex> lock(notificationsMutex);
    notifications.clear();
}

std::vector<ImGuiToast> NotificationsSnapshot()
{
    std::lock_guard<std::mutex> lock(notificationsMutex);
    return notifications;
}

//-----------------------------------------------------------------------------
// [SECTION] Drawing
//-----------------------------------------------------------------------------

namespace {

constexpr float kToastOpacity = 0.8f;
constexpr int64_t kFadeMs = 150;
constexpr float kToastPadding = 20.0f;
constexpr float kToastGap = 10.0f;
constexpr float kToastWrapWidth = 600.0f;

constexpr ImGuiWindowFlags kToastFlags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                         ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                                         ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoFocusOnAppearing |
                                         ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;

// Draws a text item as it is; true when it was left-clicked.
bool plainTextClicked(const char* text)
{
    ImGui::TextUnformatted(text);
    return ImGui::IsItemClicked(ImGuiMouseButton_Left);
}

// What a toast's drawing tells the stack: a click on it, the height of its
// window, and the height it would take with every line in view; gap included.
struct DrawnToast {
    bool clicked = false;
    float height = 0.0f;
    float wantedHeight = 0.0f;
};

// The content under the title, as it is when it fits in `room` (points below
// the cursor), otherwise in a scrolled region that fills the room: a toast
// taller than the window showed neither its first nor its last lines, and
// had no scroll bar to reach them. `hidden` is how much the region leaves out.
bool drawToastBody(const char* content, float room, float& hidden)
{
    const float wrapWidth = kToastWrapWidth - ImGui::GetCursorPosX();
    const ImVec2 text = ImGui::CalcTextSize(content, nullptr, false, wrapWidth);
    hidden = 0.0f;
    if (text.y <= room)
        return plainTextClicked(content);
    const float height = std::max(room, ImGui::GetTextLineHeight());
    hidden = text.y - height;
    const ImVec2 size(std::ceil(text.x) + ImGui::GetStyle().ScrollbarSize, height);
    ImGui::BeginChild("##BODY", size, false, ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus);
    ImGui::PushTextWrapPos(wrapWidth);
    const bool clicked = plainTextClicked(content);
    ImGui::PopTextWrapPos();
    ImGui::EndChild();
    return clicked;
}

// Draws one toast window, the centre of its foot at `foot` and no taller than
// the room above it.
DrawnToast drawToast(const ImGuiToast& toast, size_t index, ImVec2 foot, float opacity)
{
    const float padding = ImGui::GetStyle().WindowPadding.y;
    ImGui::SetNextWindowBgAlpha(opacity);
    ImGui::SetNextWindowPos(foot, ImGuiCond_Always, ImVec2(0.5f, 1.0f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), ImVec2(FLT_MAX, foot.y));
    const std::string name = "##TOAST" + std::to_string(index);
    ImGui::Begin(name.c_str(), nullptr, kToastFlags);
    ImGui::PushTextWrapPos(kToastWrapWidth);

    DrawnToast drawn;
    float hidden = 0.0f;
    const bool hasTitle = toast.title[0] != '\0';
    if (hasTitle)
        drawn.clicked = plainTextClicked(toast.title);
    if (!drawn.clicked && toast.content[0] != '\0') {
        if (hasTitle) {
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 5.0f);
            ImGui::Separator();
        }
        drawn.clicked = drawToastBody(toast.content, foot.y - ImGui::GetCursorPosY() - padding, hidden);
    }

    ImGui::PopTextWrapPos();
    drawn.height = ImGui::GetWindowHeight() + kToastGap;
    drawn.wantedHeight = drawn.height + hidden;
    ImGui::End();
    return drawn;
}

// The first toast to draw: the stack grows upwards from `bottom` with the
// newest on top, so a stack taller than the window drew the newest above its
// top edge (a "Photo saved" hidden behind older failures). The oldest that
// do not fit are left out; they stay listed and come back as room is made.
size_t firstToastInView(const std::vector<ImGuiToast>& toasts, float bottom)
{
    float stack = 0.0f;
    for (size_t i = toasts.size(); i-- > 0;) {
        stack += toasts[i].shownHeight;
        if (stack > bottom)
            return std::min(i + 1, toasts.size() - 1);
    }
    return 0;
}

} // namespace

float ToastOpacity(int64_t elapsedMs, int32_t dismissTime)
{
    if (elapsedMs > int64_t(dismissTime) + kFadeMs)
        return kToastOpacity * (1.0f - float(elapsedMs - kFadeMs - dismissTime) / float(kFadeMs));
    if (elapsedMs > kFadeMs)
        return kToastOpacity;
    return kToastOpacity * float(elapsedMs) / float(kFadeMs);
}

bool ToastExpired(int64_t elapsedMs, int32_t dismissTime)
{
    return elapsedMs > int64_t(dismissTime) + 2 * kFadeMs;
}

void RenderNotifications(int width, int height)
{
    std::lock_guard<std::mutex> lock(notificationsMutex);
    if (notifications.empty())
        return;
    const float x = float(width) * 0.5f + kToastPadding;
    const float bottom = float(height - 29) - kToastPadding;
    const int64_t now = ToastClockNow();
    float offset = 0.0f;
    // Window names follow the walk, not the list: a toast clicked away keeps
    // its window for this frame, and the next toast must not draw into it.
    size_t walkIndex = 0;
    notifications.erase(std::remove_if(notifications.begin(), notifications.end(),
                                       [now](const ImGuiToast& toast) {
                                           return ToastExpired((now - toast.creationTime) / 1000000,
                                                               toast.dismissTime);
                                       }),
                        notifications.end());
    if (notifications.empty())
        return;
    // A toast that came this frame has no height yet and may find the stack
    // full: it is drawn in the least room a line takes, over the one below,
    // until the next frame leaves older ones out for it.
    const float leastRoom = ImGui::GetFrameHeightWithSpacing() + 2.0f * ImGui::GetStyle().WindowPadding.y;
    for (size_t i = firstToastInView(notifications, bottom); i < notifications.size();) {
        ImGuiToast& toast = notifications[i];
        const int64_t elapsedMs = (now - toast.creationTime) / 1000000;
        const float opacity = ToastOpacity(elapsedMs, toast.dismissTime);
        const ImVec2 foot(x, std::max(bottom - offset, std::min(leastRoom, bottom)));
        const DrawnToast drawn = drawToast(toast, walkIndex++, foot, opacity);
        toast.shownHeight = drawn.wantedHeight;
        offset += drawn.height;
        if (drawn.clicked) {
            notifications.erase(notifications.begin() + std::ptrdiff_t(i));
            continue;
        }
        ++i;
    }
}

} // namespace ImGui
