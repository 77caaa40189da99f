// The display textures: made only with a window, retired when replaced, and
// handed to the renderer when the photo is cleared.
#include "engine/PhotoEngine.h"
#include "platform/texture_store.h"
#include "tests/engine/test_images.h"
#include "tests/support/memory_texture_store.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

using testing_support::MemoryTextureStore;

namespace {

int fakeDevice = 0;

class DisplayTextures : public ::testing::Test {
protected:
    void SetUp() override
    {
        MemoryTextureStore::reset();
        ASSERT_TRUE(engine.LoadTexture(engine_test::newGradientPhoto(6, 4), 6, 4, 3));
    }

    PhotoEngine engine;
};

} // namespace

TEST_F(DisplayTextures, NoWindowMakesNoTexture)
{
    engine.PrepareImage();
    EXPECT_EQ(engine.displayTexture, nullptr);
    EXPECT_EQ(engine.originalTexture, nullptr);
    EXPECT_EQ(MemoryTextureStore::createdCount(), 0u);
}

TEST_F(DisplayTextures, PrepareImageShowsTheUnretouchedPhotoTwice)
{
    engine.metalDevice = &fakeDevice;
    engine.PrepareImage();
    ASSERT_NE(engine.displayTexture, nullptr);
    ASSERT_NE(engine.originalTexture, nullptr);
    EXPECT_NE(engine.displayTexture, engine.originalTexture);

    const auto display = MemoryTextureStore::texture(engine.displayTexture);
    ASSERT_TRUE(display);
    EXPECT_EQ(display->width, 6);
    EXPECT_EQ(display->height, 4);
    // Last pixel: value 23/24 in every channel, alpha 1.
    const size_t last = (6 * 4 - 1) * 4;
    EXPECT_EQ(display->bytes[last], uint8_t(23.0f / 24.0f * 255.0f));
    EXPECT_EQ(display->bytes[last + 3], 255);
    EXPECT_EQ(MemoryTextureStore::texture(engine.originalTexture)->bytes, display->bytes);
    EXPECT_EQ(engine.retiredTextures[0], nullptr);
    EXPECT_EQ(engine.retiredTextures[1], nullptr);
}

TEST_F(DisplayTextures, ReplacedTexturesAreRetiredAndOlderRetiredOnesReleased)
{
    engine.metalDevice = &fakeDevice;
    engine.PrepareImage();
    void* firstDisplay = engine.displayTexture;
    void* firstOriginal = engine.originalTexture;

    engine.PrepareImage();
    EXPECT_EQ(engine.retiredTextures[0], firstDisplay);
    EXPECT_EQ(engine.retiredTextures[1], firstOriginal);
    void* secondDisplay = engine.displayTexture;
    void* secondOriginal = engine.originalTexture;

    // Clearing retires the current pair; the pair still waiting in the slots
    // is released first instead of being lost.
    engine.ClearImageData();
    EXPECT_EQ(engine.displayTexture, nullptr);
    EXPECT_EQ(engine.originalTexture, nullptr);
    EXPECT_EQ(engine.retiredTextures[0], secondDisplay);
    EXPECT_EQ(engine.retiredTextures[1], secondOriginal);
    EXPECT_FALSE(MemoryTextureStore::holds(firstDisplay));
    EXPECT_FALSE(MemoryTextureStore::holds(firstOriginal));
    EXPECT_EQ(MemoryTextureStore::liveCount(), 2u);
    EXPECT_TRUE(engine.currentPath.empty());
    EXPECT_EQ(engine.imageHandler.image.data, nullptr);
    EXPECT_EQ(engine.displayImage.data, nullptr);
    EXPECT_EQ(engine.resultImage.data, nullptr);
    EXPECT_EQ(engine.mask, nullptr);

    // Nothing left to show: PrepareImage makes nothing.
    engine.PrepareImage();
    EXPECT_EQ(engine.displayTexture, nullptr);
}

TEST_F(DisplayTextures, LocalUploadReplacesTheTextureAndRetiresTheOldOne)
{
    std::vector<float> rgba = {1.5f, -0.2f, std::numeric_limits<float>::quiet_NaN(), 0.5f};
    engine.metalDevice = &fakeDevice;
    void* texture = nullptr;
    engine.LoadTextureFromBytesLocal(rgba.data(), &texture, 1, 1);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(MemoryTextureStore::texture(texture)->bytes, (std::vector<uint8_t>{255, 0, 0, 127}));

    void* first = texture;
    engine.LoadTextureFromBytesLocal(rgba.data(), &texture, 1, 1);
    EXPECT_NE(texture, first);
    EXPECT_EQ(engine.retiredTextures[0], first);

    // The window is gone: the slot must not keep naming the texture just
    // handed over for release.
    engine.metalDevice = nullptr;
    void* second = texture;
    engine.LoadTextureFromBytesLocal(rgba.data(), &texture, 1, 1);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(engine.retiredTextures[0], second);
    EXPECT_FALSE(MemoryTextureStore::holds(first));
}

TEST_F(DisplayTextures, UploadsFromAnotherThreadAreHandedOverUnderTheLock)
{
    // The prediction thread uploads previews while the window's frames
    // release retired textures; the sanitizer build checks the hand-over.
    engine.metalDevice = &fakeDevice;
    std::vector<float> rgba(4, 0.25f);
    std::thread uploader([&] {
        for (int i = 0; i < 200; ++i)
            engine.LoadTextureFromBytesLocal(rgba.data(), &engine.displayTexture, 1, 1);
    });
    for (int frame = 0; frame < 200; ++frame) {
        std::lock_guard<std::mutex> lock(engine.predictionLock);
        for (void*& retired : engine.retiredTextures) {
            if (retired) {
                Metal_ReleaseTexture(retired);
                retired = nullptr;
            }
        }
    }
    uploader.join();
    EXPECT_TRUE(MemoryTextureStore::holds(engine.displayTexture));
}
