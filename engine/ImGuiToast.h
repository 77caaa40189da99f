// Toasts: timed messages at the bottom centre of the editor window. They fade
// in, stay, fade out and go; a click removes one at once.
//
// Caveats:
// - The list is program-wide and guarded by its own lock, so any thread may
//   raise a toast while the window's thread draws them.
// - Texts are copied and drawn as they are, never used as a format.
// - Time comes from a replaceable clock, so tests can move it by hand.
#pragma once

#include <cstdint>
#include <vector>

struct ImGuiToast {
    // Always 0: a plain message with no icon.
    int32_t kind = 0;
    // Zero-terminated; empty for none.
    char title[4096] = {};
    char content[4096] = {};
    // Milliseconds the message stays before it fades out.
    int32_t dismissTime = 0;
    // Toast clock time of creation, in nanoseconds.
    int64_t creationTime = 0;
    // Given by InsertNotification, unique in the process; 0 until inserted.
    uint64_t id = 0;
    // Its window's height when last drawn, gap included, as it would be with
    // every line in view (a toast taller than the room scrolls); 0 before.
    float shownHeight = 0.0f;

    // printf-style formatting into the field, cut to 4095 bytes; a null format
    // leaves the field unchanged. Only for formats written in our own code.
    void set_title(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void set_content(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// Copies `text` into a field of 4096 bytes: at most 4095 bytes and a zero.
// Null gives an empty field.
void copyToastText(char (&field)[4096], const char* text);

namespace ImGui {

// [SECTION] Toast clock
using ToastClockFunction = int64_t (*)();
// Nanoseconds on the toast clock (a steady clock unless replaced).
int64_t ToastClockNow();
// Replaces the toast clock; null restores the steady clock.
void SetToastClock(ToastClockFunction now);

// [SECTION] Toast list
// Appends a toast to the program-wide list; returns the id it was given.
uint64_t InsertNotification(const ImGuiToast& toast);
// Removes every pending toast (window end, Cancel, About).
void RemoveAllNotifications();
// Removes the pending toasts with these ids (a call without a window takes
// back what it raised); ids no longer pending are skipped.
void RemoveNotifications(const std::vector<uint64_t>& ids);
// A copy of the pending toasts, oldest first.
std::vector<ImGuiToast> NotificationsSnapshot();

// [SECTION] Drawing
// Draws the pending toasts stacked upwards from the bottom centre of a
// width x height window, oldest lowest, and removes expired and clicked ones.
// A toast never reaches above the window's top: the oldest are left out when
// the stack is too tall, and the text of one taller than the room scrolls
// under its title. Call inside an ImGui frame.
void RenderNotifications(int width, int height);

// Opacity of a toast `elapsedMs` after creation: fades in over 150 ms to 0.8,
// fades out over the 150 ms after dismissTime + 150.
float ToastOpacity(int64_t elapsedMs, int32_t dismissTime);
// True once more than dismissTime + 300 ms have passed.
bool ToastExpired(int64_t elapsedMs, int32_t dismissTime);

} // namespace ImGui
