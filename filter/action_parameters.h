// Recorded action parameters: when the host records or plays an action, the
// filter's settings travel in the host's descriptor under four keys.
//
//   key     type     field (Globals)   recorded value
//   'IsMB'  boolean  mask              the layer option
//   'IsHB'  integer  resolution        the resolution choice
//   'SenF'  float    alpha             strength x 100 (0 is recorded as 100)
//   'SSdF'  float    secondAlpha       warmth x 200
//
// Skin type and auto mask are not recorded.
#pragma once

#include "filter/Globals.h"
#include "filter/host/host_basics.h"

#include <cstdint>
#include <optional>

constexpr uint32_t actionKeyLayerOption = fourCharCode("IsMB");
constexpr uint32_t actionKeyResolution = fourCharCode("IsHB");
constexpr uint32_t actionKeyStrength = fourCharCode("SenF");
constexpr uint32_t actionKeyWarmth = fourCharCode("SSdF");

// Reads the host's descriptor into Globals and sets the parameters handle's
// show-dialog byte from the host's play information (1 when it asks for the
// dialog). Without descriptor procedures, or when no reader opens, nothing
// changes. Keys not read, and values that are no number, keep their values
// from the previous run; strength and warmth beyond their ranges are held to
// them. An unknown key ends the reading, and the close's error (other than 0
// and -1715) becomes the host result code. Returns the last descriptor error.
int16_t ReadScriptParams(Globals* globals);

// Records the four keys, from the parameters handle, into a new descriptor
// that replaces the host's. Returns the error of closing the writer, or 0
// when nothing was written (no descriptor procedures, no writer, no handle).
int16_t WriteScriptParams(Globals* globals);

// The recorded values and their readings back, exposed for their tests. A
// value read back is held to its setting's range (strength 0 to 2, warmth 0
// to 0.5); one that is no number (NaN, an infinity) gives nothing, and the
// setting keeps its value.
double recordedStrength(float strength);
double recordedWarmth(float warmth);
std::optional<float> playedStrength(double recorded);
std::optional<float> playedWarmth(double recorded);
