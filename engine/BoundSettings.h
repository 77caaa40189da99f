// The values behind an engine's setting bindings (strength, warmth, the
// face-size choice, the layer option, the automatic mask) at one moment.
//
// The window writes them as the user moves its controls, so they reach the
// preview at once. Only an applied window may leave them changed: after one
// closed or cancelled, its caller puts back what was taken before it opened,
// or the settings the user threw away would be recorded and used by the next
// run.
#pragma once

#include <cstdint>

class PhotoEngine;

class BoundSettings {
public:
    // What the bindings point at now, and where.
    explicit BoundSettings(const PhotoEngine& engine);

    // Writes the values back where they were taken, whatever the bindings
    // point at since. Only once the window has ended (no prediction thread
    // reads them then), and while whatever they were taken from still lives:
    // the engine's own values die with the engine.
    void restore() const;

private:
    float* alphaRef_;
    float* secondAlphaRef_;
    int32_t* resolutionRef_;
    bool* maskRef_;
    bool* autoMaskRef_;
    float alpha_;
    float secondAlpha_;
    int32_t resolution_;
    bool mask_;
    bool autoMask_;
};
