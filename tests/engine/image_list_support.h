// Helpers of the image-list tests: solid-colour image files, frames of a
// headless window in which the engine draws its strip (and so does its
// per-frame part of the list's work), and where a thumbnail was drawn.
#pragma once

#include "tests/engine/headless_ui.h"

#include <imgui.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class PhotoEngine;

namespace engine_test {

// Stands in for the window's device: the in-memory texture store makes
// textures for any non-null device.
inline void* const kFakeDevice = reinterpret_cast<void*>(uintptr_t(0x1));

// The strip's height in these tests.
constexpr int kPanelHeight = 240;

// A width x height 24-bit file of `format` (a FREE_IMAGE_FORMAT; PNG when
// omitted) filled with one colour.
bool writeSolidImage(const std::string& path, int width, int height, uint8_t red, uint8_t green, uint8_t blue,
                     int format = -1);

// Lists 40 x 30 image files written into `folder`, one per entry of
// `states`, with those entry states (a list keeps its state only while it
// has entries, and entries only while their files can be read).
void listFiles(PhotoEngine& engine, const std::string& folder, const std::vector<int>& states);

// One frame in which `engine` draws its thumbnail strip.
void stripFrame(HeadlessUi& ui, PhotoEngine& engine);

// Strip frames until `done` holds; false after `limit`.
bool framesUntil(HeadlessUi& ui, PhotoEngine& engine, const std::function<bool()>& done,
                 std::chrono::seconds limit = std::chrono::seconds(60));

// Waits (without frames) until the thumbnail loader has ended; false after a
// minute.
bool loaderEnded(PhotoEngine& engine);

// Whether every listed entry has its thumbnail texture (none listed: true).
bool everyThumbnailMade(PhotoEngine& engine);

// The listed entries' states, in list order.
std::vector<int> entryStates(PhotoEngine& engine);

// Where entry `index`'s thumbnail and its delete icon were drawn in the last
// frame; false when that thumbnail was not drawn.
bool thumbnailCentre(int index, ImVec2& centre);
bool deleteIconCentre(int index, ImVec2& centre);

// A click on `at` in strip frames: hover, press, release.
void clickInStrip(HeadlessUi& ui, PhotoEngine& engine, ImVec2 at);

} // namespace engine_test
