// The mask overlay of the preview: a box downscale of the photo to display
// size, in false colour where the mask is painted (green: lightening, blue:
// darkening, red: the photo dimmed) and the photo itself elsewhere. Ten
// worker threads over stripes of display rows.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

// One overlay worker: display rows [rowBegin, rowEnd).
struct ElementThreadBrushFloat {
    std::unique_ptr<std::thread> thread; // null until run()
    std::int32_t rowBegin = 0;
    std::int32_t rowEnd = 0;
    std::int32_t displayWidth = 0;
    std::int32_t displayHeight = 0;
    std::int32_t imageWidth = 0;
    std::int32_t imageHeight = 0;
    float strength = 0.0f;
    const unsigned char* mask = nullptr; // image resolution, one byte per pixel
    const float* prediction = nullptr;   // image resolution, one value per pixel
    float* display = nullptr;            // RGBA
    const float* image = nullptr;        // RGB

    ElementThreadBrushFloat() = default;
    ElementThreadBrushFloat(const ElementThreadBrushFloat&) = delete;
    ElementThreadBrushFloat& operator=(const ElementThreadBrushFloat&) = delete;
    // Joins a thread still running, so a record is never destroyed under it.
    ~ElementThreadBrushFloat();

    // Starts the thread that draws the rows; false when it cannot start.
    bool run();
    // The overlay rows themselves, on the calling thread.
    void draw() const;
};

// Draws the overlay of `image` (w x h RGB) into `display` (dw x dh RGBA) on
// ten workers. `mask` and `prediction` are at image resolution. Returns false
// when a worker could not be started: the started ones are joined, and the
// display is then incomplete.
bool ElementThreadBrushFloatRun(const float* image, int w, int h, const unsigned char* mask, const float* prediction,
                                float strength, float* display, int dw, int dh);
