// The CPU soft-light blend at full resolution on ten worker threads.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

// One blend worker: pixels [begin, end) of source blended into destination
// (RGB, three floats per pixel; the two may be the same array). With
// clampToUnit each result is also clamped to [0, 1], which saves the caller
// a second pass over the image.
struct ElementThreadSoftLight {
    std::unique_ptr<std::thread> thread; // null until run()
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    const float* prediction = nullptr; // one value per pixel
    const float* source = nullptr;
    float* destination = nullptr;
    const unsigned char* mask = nullptr; // one byte per pixel
    float strength = 0.0f;
    float warmth = 1.0f; // the factor W = warmth + 1
    bool clampToUnit = false;

    ElementThreadSoftLight() = default;
    ElementThreadSoftLight(const ElementThreadSoftLight&) = delete;
    ElementThreadSoftLight& operator=(const ElementThreadSoftLight&) = delete;
    // Joins a thread still running, so a record is never destroyed under it.
    ~ElementThreadSoftLight();

    // Starts the thread that blends the range; false when it cannot start.
    bool run();
    // The blend itself, on the calling thread.
    void blend() const;
};

// Blends `pixelCount` pixels on ten workers over equal ranges (the tenth
// part rounded up; trailing ranges may be empty). `warmth` is the factor W.
// Returns false when a worker could not be started: the started ones are
// joined, and destination is then only partly blended and must not be used.
bool ElementThreadSoftLightRun(const float* prediction, const float* source, float* destination,
                               const unsigned char* mask, std::uint64_t pixelCount, float strength, float warmth,
                               bool clampToUnit = false);
