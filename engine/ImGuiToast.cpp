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
//     placed above the previous one (10 points apart)
//     title, separator, content as plain text; a click on either removes it
#include "engine/ImGuiToast.h"

#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

// Draws one toast window; true when a click asked to remove it.
bool drawToast(ImGuiToast& toast, size_t index, float x, float y, float opacity, float& offset)
{
    ImGui::SetNextWindowBgAlpha(opacity);
    ImGui::SetNextWindowPos(ImVec2(x, y), ImGuiCond_Always, ImVec2(0.5f, 1.0f));
    const std::string name = "##TOAST" + std::to_string(index);
    ImGui::Begin(name.c_str(), nullptr, kToastFlags);
    ImGui::PushTextWrapPos(kToastWrapWidth);

    bool clicked = false;
    const bool hasTitle = toast.title[0] != '\0';
    if (hasTitle)
        clicked = plainTextClicked(toast.title);
    if (!clicked && toast.content[0] != '\0') {
        if (hasTitle) {
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 5.0f);
            ImGui::Separator();
        }
        clicked = plainTextClicked(toast.content);
    }

    ImGui::PopTextWrapPos();
    toast.shownHeight = ImGui::GetWindowHeight() + kToastGap;
    offset += toast.shownHeight;
    ImGui::End();
    return clicked;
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
    for (size_t i = firstToastInView(notifications, bottom); i < notifications.size();) {
        ImGuiToast& toast = notifications[i];
        const int64_t elapsedMs = (now - toast.creationTime) / 1000000;
        const float opacity = ToastOpacity(elapsedMs, toast.dismissTime);
        if (drawToast(toast, walkIndex++, x, bottom - offset, opacity, offset)) {
            notifications.erase(notifications.begin() + std::ptrdiff_t(i));
            continue;
        }
        ++i;
    }
}

} // namespace ImGui
