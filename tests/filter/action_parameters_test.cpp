// How the recorded action values are written and read back.
#include "filter/action_parameters.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(ActionParameters, KeysAreTheirFourCharacterCodes)
{
    EXPECT_EQ(actionKeyLayerOption, 0x49734D42u);
    EXPECT_EQ(actionKeyResolution, 0x49734842u);
    EXPECT_EQ(actionKeyStrength, 0x53656E46u);
    EXPECT_EQ(actionKeyWarmth, 0x53536446u);
    EXPECT_EQ(hostSignatureAffP, 0x41666650u);
    EXPECT_EQ(hostSignaturePffA, 0x50666641u);
}

TEST(ActionParameters, StrengthAndWarmthAreRecordedScaledAndReadBack)
{
    EXPECT_EQ(recordedStrength(1.5f), 150.0);
    // Strength 0 is recorded as the full effect, and a recorded 0 plays back
    // as the weakest strength.
    EXPECT_EQ(recordedStrength(0.0f), 100.0);
    EXPECT_EQ(playedStrength(100.0), 1.0f);
    EXPECT_EQ(playedStrength(0.0), 0.01f);
    EXPECT_EQ(recordedWarmth(0.25f), 50.0);
    EXPECT_EQ(playedWarmth(50.0), 0.25f);
    // Computed in single precision, as the settings are held.
    EXPECT_EQ(recordedStrength(0.3f), double(0.3f * 100.0f));
    EXPECT_EQ(playedStrength(double(0.3f * 100.0f)), float(double(0.3f * 100.0f) / 100.0));
}

// An action file can be edited by hand: what it holds beyond a setting's
// range is held to the range, and what is no number leaves the setting alone.
TEST(ActionParameters, PlayedValuesStayInTheirRanges)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double recorded;
        std::optional<float> strength, warmth;
    };
    const Case cases[] = {
        {200.0, 2.0f, 0.5f},
        {201.0, 2.0f, 0.5f},
        {1e30, 2.0f, 0.5f},
        {1e300, 2.0f, 0.5f},
        {-50.0, 0.0f, 0.0f},
        {-1e300, 0.0f, 0.0f},
        {100.0, 1.0f, 0.5f},
        {40.0, 0.4f, 0.2f},
        {inf, std::nullopt, std::nullopt},
        {-inf, std::nullopt, std::nullopt},
        {nan, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(playedStrength(c.recorded), c.strength) << c.recorded;
        EXPECT_EQ(playedWarmth(c.recorded), c.warmth) << c.recorded;
    }
}

} // namespace
