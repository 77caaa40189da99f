// How the recorded action values are written and read back.
#include "filter/action_parameters.h"

#include <gtest/gtest.h>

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

} // namespace
