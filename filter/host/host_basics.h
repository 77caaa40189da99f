// The host filter interface: four-character codes, selectors, result
// codes, image modes and rectangles. Our own declarations of what the filter
// relies on; the test host (tools/filter_host) uses the same headers.
#pragma once

#include <cstdint>

// A four-character code as the host stores it: the first character in the
// highest byte ('AffP' is 0x41666650).
constexpr uint32_t fourCharCode(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}

// The step of a filter run the host asks for.
enum FilterSelector : int16_t {
    filterSelectorAbout = 0,
    filterSelectorParameters = 1,
    filterSelectorPrepare = 2,
    filterSelectorStart = 3,
    filterSelectorContinue = 4,
    filterSelectorFinish = 5,
};

// Result codes of a filter call (signed 16-bit), as the host understands
// them. 0 is success.
constexpr int16_t resultNoError = 0;
// The plug-in's state, the parameters handle or a buffer of the run could
// not be allocated.
constexpr int16_t resultOutOfMemory = -108;
// The user cancelled, or the host aborted the processing.
constexpr int16_t resultUserCancelled = -128;
// The host lacks a suite or procedure the filter needs, or a channel write
// through it failed.
constexpr int16_t resultHostInsufficient = -30900;
// The area to filter cannot be worked on: empty or inverted, too small to
// retouch (at most 4 pixels on each side), wider or taller than the plug-in
// can address, or, for the advance-state protocol, beyond its 16-bit
// rectangles. Refused whole: never cut to fit.
constexpr int16_t resultBadArea = -30100;
// The filter's processing failed (models not loaded, planes not read, no
// result).
constexpr int16_t resultProcessingFailed = -23;
// An unexpected exception, or a failed advance-state call.
constexpr int16_t resultUnexpected = -1;
// A descriptor reader closed before every expected key was read; not an
// error for this filter, which expects none.
constexpr int16_t resultDescriptorKeyMissing = -1715;

// Image modes of the document (the host's 16-bit values). The filter works on
// grey and RGB documents; the others are named for hosts and tests.
enum ImageMode : int16_t {
    imageModeGrey = 1,
    imageModeRGB = 3,
    imageModeCMYK = 4,
    imageModeGrey16 = 10,
    imageModeRGB48 = 11,
};

// Host signatures that offer no ChannelPorts suite: 'AffP' and its
// byte-reversed form.
constexpr uint32_t hostSignatureAffP = fourCharCode("AffP");
constexpr uint32_t hostSignaturePffA = fourCharCode("PffA");

// Rectangles, bottom and right exclusive. The advance-state protocol speaks
// 16-bit ones; channels and documents 32-bit ones.
struct Rect16 {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

struct Rect32 {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
};
