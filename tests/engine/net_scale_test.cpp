// The portrait class of a face-size estimate and the network downscale
// factor k, on their own and through the engine's bindings.
#include "engine/NetScale.h"
#include "engine/PhotoEngine.h"

#include <gtest/gtest.h>

#include <limits>

TEST(PortraitClass, ThresholdsInTheirOwnPrecision)
{
    struct Case {
        float estimate;
        int portraitClass;
        int icon;
    };
    const Case cases[] = {
        {0.3f, 1, 0},
        {0.2f, 2, 1},
        {0.05f, 3, 2},
        {0.0005f, 1, 3},
        // 0.25 is compared in single precision: not above itself.
        {0.25f, 2, 1},
        // 0.14f and 0.001f are just above 0.14 and 0.001 as doubles.
        {0.14f, 2, 1},
        {0.001f, 3, 2},
        {-1.0f, 1, 3},
        {std::numeric_limits<float>::quiet_NaN(), 1, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(portraitClassOf(c.estimate), c.portraitClass) << c.estimate;
        EXPECT_EQ(faceSizeIconIndexOf(c.estimate), c.icon) << c.estimate;
    }
}

TEST(NetDownscaleFactor, FromClassSizeBaseAndScale)
{
    struct Case {
        int portraitClass, base;
        float scale;
        int64_t width, height;
        int k;
    };
    const Case cases[] = {
        {1, 100, 100, 6000, 4000, 5},
        {2, 100, 100, 6000, 4000, 2},
        {3, 100, 100, 6000, 4000, 1},
        {1, 100, 100, 2000, 1000, 1}, // trunc(1.5)
        {1, 100, 100, 5000, 5000, 5},
        {1, 100, 100, 60000, 60000, 25},
        {1, 100, 400, 6000, 4000, 20},
        {1, 80, 100, 6000, 4000, 6},
        {0, 100, 100, 6000, 4000, 1},
        {4, 100, 100, 6000, 4000, 1},
        {-1, 100, 100, 6000, 4000, 1},
        // Quotients beyond int's range or undefined never reach the conversion.
        {1, 0, 100, 6000, 4000, 25},
        {1, 0, 100, 0, 0, 1},
        {1, 100, 100, int64_t(1) << 40, int64_t(1) << 40, 25},
    };
    for (const Case& c : cases)
        EXPECT_EQ(netDownscaleFactor(c.portraitClass, c.base, c.scale, c.width, c.height), c.k)
            << c.portraitClass << " " << c.base << " " << c.scale << " " << c.width << "x" << c.height;

    EXPECT_EQ(clampScalePercent(1000), 400.0f);
    EXPECT_EQ(clampScalePercent(2), 5.0f);
    EXPECT_EQ(clampScalePercent(150), 150.0f);
}

TEST(NetDownscaleFactor, TheBoundChoiceOverridesTheEstimate)
{
    PhotoEngine engine;
    engine.downscaleBase = 100;
    // Only the photo's size matters here.
    engine.imageHandler.image.width = 6000;
    engine.imageHandler.image.height = 4000;
    engine.faceSizeEstimate = 0.2f; // half-length

    // Unbound (-1): k = 1 whatever the estimate.
    EXPECT_EQ(engine.CalcNetDownscaleK(100), 1);

    int choice = 0;
    engine.SetResolution(choice);
    EXPECT_EQ(engine.CalcNetDownscaleK(100), 2);
    choice = 1;
    EXPECT_EQ(engine.CalcNetDownscaleK(100), 5);
    choice = 3;
    EXPECT_EQ(engine.CalcNetDownscaleK(100), 1);
    choice = 1;
    engine.scaleFactor = 400.0f;
    EXPECT_EQ(engine.CalcNetDownscaleK(100), 20);
}
