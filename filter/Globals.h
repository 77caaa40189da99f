// The filter's state record: one plain block per process, kept in the host's
// data slot from the first call that is not the about selector and never
// freed. Each call re-points `result` and `filterRecord` at its own.
//
// While a run lasts, the engine holds the addresses of alpha, secondAlpha,
// resolution, mask and autoMask, so the user's choices in the window land
// here and are recorded for the next run.
#pragma once

#include "filter/host/filter_record.h"

#include <cstdint>

struct Globals {
    int16_t* result = nullptr;
    FilterRecord* filterRecord = nullptr;
    // Proxy preview rectangle (no proxy preview is drawn by this filter).
    Rect16 proxyRect = {0, 0, 0, 0};
    float alpha = 1.0f;       // strength of the effect
    float secondAlpha = 0.0f; // warmth
    int32_t skinType = 2;
    bool mask = false; // layer option: the result's alpha goes into the layer
    int32_t resolution = 0;
    bool autoMask = false;
    DocumentDescription* documentInfo = nullptr;
    const ChannelPortsSuite3* channelPortsSuite = nullptr;
    const BufferSuite2* bufferSuite = nullptr;
    // Host buffers of a proxy preview, released by ReleaseProxyMemory.
    void* proxyBuffers[3] = {nullptr, nullptr, nullptr};
};

// Sets the host result code of the current call.
inline void setResult(Globals* globals, int16_t code)
{
    *globals->result = code;
}

inline int16_t currentResult(const Globals* globals)
{
    return *globals->result;
}
