// Plain references of the retouch formulas, written straight from their
// definition (branches, no vector tricks), for the tests to compare with.
#pragma once

#include <cmath>

namespace reference {

inline float softLight(float c, float e)
{
    if (c <= 0.0f || c >= 2.0f)
        return c;
    // Above white: the curve mirrored about white.
    if (c > 1.0f)
        return 2.0f - softLight(2.0f - c, -e);
    if (e <= 0.0f)
        return (e + 1.0f) * c - c * c * e;
    return std::sqrt(c) * e + (1.0f - e) * c;
}

// The soft light of the preview kernels: no test of the base.
inline float blendSoftLight(float base, float blend)
{
    if (blend < 0.0f)
        return base * (blend + 1.0f) - base * base * blend;
    return std::sqrt(base) * blend + base * (1.0f - blend);
}

inline float effect(unsigned char mask, float strength, float prediction)
{
    return mask / 255.0f * (strength + strength) * prediction;
}

// One RGB pixel blended with effect e; warmth is the factor W.
inline void blendPixel(const float* in, float e, float warmth, float* out)
{
    out[0] = softLight(in[0], warmth * e);
    out[1] = softLight(in[1], e);
    out[2] = softLight(in[2], e / warmth);
}

inline float clampToUnit(float v)
{
    if (std::isnan(v) || v < 0.0f)
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

} // namespace reference
