// The strength and warmth handed to the processing functions. Their ranges
// are documented (strength 0 to 2, warmth 0 to 0.5): a finite value outside
// is clamped to its range (a strength of 1e30 would blacken pixels), a value
// that is no number at all (NaN, an infinity) is refused, since no strength
// stands for it.
#pragma once

#include <string>

constexpr float kMaxStrength = 2.0f;
constexpr float kMaxWarmth = 0.5f;

// Why the settings are refused ("strength nan is not a finite number"), or
// empty when both are finite.
std::string nonFiniteSettingsProblem(float strength, float warmth);

// The value within its range: 0 to kMaxStrength, 0 to kMaxWarmth.
float clampStrength(float strength);
float clampWarmth(float warmth);
