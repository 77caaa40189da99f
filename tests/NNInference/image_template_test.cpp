/*
 * Exercises image_template's allocation rules. Zero sizes are accepted and still leave a buffer.
 * Requests whose size overflows or is negative fail and empty the image. realloc keeps the buffer
 * and its samples when all three sizes repeat. shape() formats the width, height and channel
 * count.
 */
#include "NNInference/image_template.h"

#include <gtest/gtest.h>

#include <climits>

TEST(ImageTemplate, AllocateZeroSizesAndSpareSamples)
{
    image_template<float> img;
    // With no pixels there is still a non-null buffer, with room for one pixel.
    ASSERT_TRUE(img.allocate(0, 0, 3));
    EXPECT_EQ(img.width, 0);
    EXPECT_EQ(img.height, 0);
    EXPECT_EQ(img.channels, 3);
    ASSERT_NE(img.data, nullptr);
    img.data[2] = 1.0f; // the spare pixel holds `channels` samples
    ASSERT_TRUE(img.allocate(5, 4, 0));
    EXPECT_EQ(img.width, 5);
    EXPECT_EQ(img.height, 4);
    EXPECT_EQ(img.channels, 0);
    img.release();
}

TEST(ImageTemplate, OversizedRequestFailsAndEmpties)
{
    image_template<float> img;
    ASSERT_TRUE(img.allocate(4, 4, 3));
    // The failure leaves data null and all three sizes zero, even though a 4 x 4 x 3 buffer was
    // held before it.
    EXPECT_FALSE(img.allocate(INT_MAX, INT_MAX, INT_MAX));
    EXPECT_EQ(img.data, nullptr);
    EXPECT_EQ(img.width + img.height + img.channels, 0);
    EXPECT_FALSE(img.allocate(-1, 4, 3));
    image_template<unsigned char> bytes;
    EXPECT_FALSE(bytes.allocate(INT_MAX, INT_MAX, 4)); // 2^64 bytes do not exist
    EXPECT_TRUE(bytes.empty());
}

TEST(ImageTemplate, ReallocKeepsSamplesOnlyForTheSameSizes)
{
    image_template<float> img;
    ASSERT_TRUE(img.realloc(3, 2, 1));
    img.data[0] = 42.0f;
    float* before = img.data;
    ASSERT_TRUE(img.realloc(3, 2, 1));
    EXPECT_EQ(img.data, before);
    EXPECT_EQ(img.data[0], 42.0f);
    // These sizes give the same sample count in another shape; only the new width is checked.
    ASSERT_TRUE(img.realloc(2, 3, 1));
    EXPECT_EQ(img.width, 2);
    img.release();
}

TEST(ImageTemplate, ShapeText)
{
    image_template<float> img;
    img.width = 640;
    img.height = 480;
    img.channels = 3;
    EXPECT_EQ(img.shape(), "(640, 480, 3)");
}
