// One instance of the exported interface: the engine and the four setting
// variables it is bound to. The bindings point into this record, which lives
// from createInstance to clearInstance, so they never refer to the arguments
// of a call that has returned.
#pragma once

#include "engine/PhotoEngine.h"

#include <cstdint>
#include <memory>
#include <string>

struct CorvalleInstance {
    // Deleted through PhotoEngine's virtual destructor.
    std::unique_ptr<PhotoEngine> engine;

    // Start at the engine's own values, so binding them changes nothing
    // until a call hands new ones in.
    int32_t resolution = -1;
    float strength = 1.0f;
    float warmth = 0.0f;
    bool layerOption = false;
    // Bound as the layer option while a file is saved: a file always holds
    // the retouched photo, whatever an array call left in layerOption.
    bool photoOutput = false;

    // Drops the previous photo and makes the engine ready to compute again.
    // One engine serves many photos here, and a status left by an earlier
    // window (closed, applied, failed) would stop every later prediction at
    // its first tile.
    void startNewPhoto();
    // startNewPhoto, then hands the engine `rgb` (width x height x 3 floats),
    // which it adopts whether it takes it or not. A refused image is cleared
    // and reported on the console; the result says whether it was taken. A
    // photo too small to retouch is refused first, the engine left as it was.
    bool loadCallerPhoto(std::unique_ptr<float[]> rgb, uint32_t width, uint32_t height);

    // Stores the values, strength and warmth clamped to their ranges, and
    // binds them: SetResolution, SetAlpha, SetSecondAlpha, in this order.
    // Callers refuse values that are not finite first.
    void bindSettings(int32_t newResolution, float newStrength, float newWarmth);
    // Stores the layer option and binds it (SetMask).
    void bindLayerOption(bool newLayerOption);
};

// An exported call that runs without a window: the toasts its engine raises
// meanwhile are taken back when it ends, since no window will ever show them
// (toasts raised before, meant for a later window, stay).
class WindowlessCall {
public:
    explicit WindowlessCall(PhotoEngine& engine);
    ~WindowlessCall();
    WindowlessCall(const WindowlessCall&) = delete;
    WindowlessCall& operator=(const WindowlessCall&) = delete;

private:
    PhotoEngine& engine_;
};

// True, after printing why, when strength or warmth is not a finite number:
// the call is refused with CORVALLE_INVALID_ARGUMENT before anything is done.
bool refuseNonFiniteSettings(float strength, float warmth) noexcept;
