/*
 * Clamps finite settings to their ranges and builds one message that names each setting that is
 * not finite.
 */
#include "filter/setting_ranges.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::string problemWith(const char* name, float value)
{
    if (std::isfinite(value))
        return {};
    char text[96];
    std::snprintf(text, sizeof(text), "%s %g is not a finite number", name, double(value));
    return text;
}

} // namespace

std::string nonFiniteSettingsProblem(float strength, float warmth)
{
    std::string problem = problemWith("strength", strength);
    const std::string warmthProblem = problemWith("warmth", warmth);
    // The separator goes in only when both fail, giving "strength nan is not a finite number,
    // warmth inf is not a finite number".
    if (!problem.empty() && !warmthProblem.empty())
        problem += ", ";
    return problem + warmthProblem;
}

float clampStrength(float strength)
{
    // For example, 3.5 becomes 2 and -0.1 becomes 0.
    return std::clamp(strength, 0.0f, kMaxStrength);
}

float clampWarmth(float warmth)
{
    return std::clamp(warmth, 0.0f, kMaxWarmth);
}
