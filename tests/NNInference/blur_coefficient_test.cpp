#include "NNInference/NNLayer_Blur.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(IirBlurCoefficient, RadiusZeroGivesTheBoundAndLargerRadiiSmallerWeights)
{
    EXPECT_EQ(iirBlurCoefficient(0.0f), 0.9999f);
    // 0.7 x 10 + 1 is 8 in single precision: tan(pi / 16).
    EXPECT_EQ(iirBlurCoefficient(10.0f), float(std::tan(M_PI / 16.0)));
    EXPECT_NEAR(iirBlurCoefficient(10.0f), 0.199f, 5e-4f);
    // Up to a radius of about 1.4 the tangent is above the bound.
    EXPECT_EQ(iirBlurCoefficient(1.4f), 0.9999f);
    float previous = iirBlurCoefficient(1.5f);
    EXPECT_LT(previous, 0.9999f);
    for (float r = 2.0f; r <= 40.0f; r += 0.5f) {
        const float k = iirBlurCoefficient(r);
        EXPECT_LT(k, previous) << "radius " << r;
        EXPECT_GT(k, 0.0f) << "radius " << r;
        previous = k;
    }
}
