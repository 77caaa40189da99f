// The host filter interface: the suites the filter acquires by name
// and version through the host's basic suite. Every call answers 0 for
// success; any other value is a failure.
#pragma once

#include "filter/host/host_basics.h"

#include <cstddef>
#include <cstdint>

struct SPBasicSuite {
    // Points *suite at the named suite of the given version.
    int32_t (*acquireSuite)(const char* name, int32_t version, const void** suite);
    int32_t (*releaseSuite)(const char* name, int32_t version);
};

//-----------------------------------------------------------------------------
// ChannelPorts suite, version 3: pixels of a document's channels.
//-----------------------------------------------------------------------------

constexpr const char* channelPortsSuiteName = "Photoshop ChannelPorts Suite for Plug-ins";
constexpr int32_t channelPortsSuiteVersion = 3;

// Opaque: a channel's read or write port.
typedef struct HostChannelPortRecord* ChannelPort;

// Memory that pixels are read into or written from: `rowBits` between rows,
// `colBits` between samples, `depth` bits per sample.
struct PixelMemoryDesc {
    void* data;
    int32_t rowBits;
    int32_t colBits;
    int32_t bitOffset;
    int32_t depth;
};

struct ChannelPortsSuite3 {
    int32_t (*canRead)(ChannelPort port, bool* readable);
    int32_t (*canWrite)(ChannelPort port, bool* writable);
    // Level 0 is full resolution.
    int32_t (*readPixelsFromLevel)(ChannelPort port, int32_t level, const Rect32* area,
                                   const PixelMemoryDesc* destination);
    int32_t (*writeBasePixels)(ChannelPort port, const Rect32* area, const PixelMemoryDesc* source);
    // The channel's `readArea` resampled to the size of `writeArea` into
    // `destination`, whose first sample is writeArea's top left. The filter
    // run itself never reads scaled.
    int32_t (*readScaledPixels)(ChannelPort port, const Rect32* readArea, const Rect32* writeArea,
                                const PixelMemoryDesc* destination);
    // Operations the host applies to ports (gaussianBlurOperation): whether it
    // offers one, and applying it from `source` to `destination` over `area`
    // (`scratch` may be null; `parameters` are the operation's own).
    int32_t (*supportsOperation)(const char* operation, bool* supported);
    int32_t (*applyOperation)(const char* operation, ChannelPort source, ChannelPort destination,
                              ChannelPort scratch, const Rect32* area, void* parameters);
    // A port over new host memory covering `bounds` at `depth` bits per
    // sample, readable and writable, and its release (*port null afterwards).
    int32_t (*newPort)(const Rect32* bounds, int32_t depth, ChannelPort* port);
    int32_t (*disposePort)(ChannelPort* port);
};

// The host's Gaussian blur; its parameters are a GaussianBlurParameters.
constexpr const char* gaussianBlurOperation = "Photoshop Gaussian Blur Filter";

struct GaussianBlurParameters {
    double radius; // in pixels: the standard deviation of the Gaussian
};

//-----------------------------------------------------------------------------
// Buffer suite, version 2: scratch memory from the host.
//-----------------------------------------------------------------------------

constexpr const char* bufferSuiteName = "Photoshop Buffer Suite for Plug-ins";
constexpr int32_t bufferSuiteVersion = 2;

struct BufferSuite2 {
    // At least `minimumSize` bytes, or null. With `requestedSize` set the host
    // may give more, up to it, and stores the size given there.
    void* (*newBuffer)(size_t* requestedSize, size_t minimumSize);
    // Frees the buffer and sets *buffer to null.
    void (*disposeBuffer)(void** buffer);
};
