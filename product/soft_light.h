// The soft-light blend of the retouch, shared by every CPU path.
//
// For a channel value c and a signed effect e (lighten > 0, darken < 0):
//   c <= 0 -> c;  e <= 0 -> (e + 1) c - c c e;  e > 0 -> sqrt(c) e + (1 - e) c.
// e = 0 gives c bit for bit, and so does c <= 0: soft light leaves black, and
// a float document's values below it, alone (a clamped result makes them 0).
// Per pixel e = mask / 255 x (2 strength) x prediction; red takes e x W,
// green e, blue e / W (W = warmth + 1), so warmth strengthens the effect on
// red and weakens it on blue.
//
// Written without branches (both sides computed, then selected) so that the
// pixel loops vectorise; the selected value is the one the branches give.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

inline float SoftLight(float c, float e)
{
    const float darken = (e + 1.0f) * c - c * c * e;
    // The root of a value <= 0 is never selected; max keeps it defined.
    const float lighten = std::sqrt(std::max(c, 0.0f)) * e + (1.0f - e) * c;
    const float blended = e <= 0.0f ? darken : lighten;
    return c <= 0.0f ? c : blended;
}

// The effect of one pixel: painted weight x doubled strength x prediction.
inline float SoftLightEffect(unsigned char mask, float strength, float prediction)
{
    return mask / 255.0f * (strength + strength) * prediction;
}

// Clamps to [0, 1]. NaN becomes 0, so every later conversion to bytes or
// integers gets a value in range. Written as two selects that each map to
// one maximum or minimum instruction (x86's keep this operand order and NaN
// rule): the pixel loops clamp with two instructions.
inline float ClampToUnit(float value)
{
    const float positive = value > 0.0f ? value : 0.0f;
    return positive < 1.0f ? positive : 1.0f;
}

// ClampToUnit over `count` floats, in place (the GPU preview's read-back).
void ClampToUnitRange(float* values, std::size_t count);
