// The OpenGL texture store on a real GL context of the private display:
// pixel conversion and row order as uploaded, the frame points at which GL
// work happens, ids, releases and teardown, and creation from other threads
// while frames run and while the store closes.
#include "platform/gl_texture_store.h"
#include "platform/texture_store.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/private_display.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <thread>
#include <vector>

using testing_support::GlTestContext;
using testing_support::isGlTexture;
using testing_support::readTexture;

namespace {

// Stands in for the window's device: any address the store is opened for.
int windowDevice;
int otherDevice;

// One draw list whose commands name `ids`, as a frame hands it to the
// backend after ImGui::Render.
class FrameDrawData {
public:
    explicit FrameDrawData(const std::vector<void*>& ids) : list_(nullptr)
    {
        for (void* id : ids) {
            ImDrawCmd command;
            command.TextureId = id;
            list_.CmdBuffer.push_back(command);
        }
        lists_[0] = &list_;
        data_.CmdLists = lists_;
        data_.CmdListsCount = 1;
    }
    ImDrawData* get() { return &data_; }
    // The id command `index` names after the store mapped it.
    uintptr_t drawn(int index) const { return reinterpret_cast<uintptr_t>(list_.CmdBuffer[index].TextureId); }

private:
    ImDrawList list_;
    ImDrawList* lists_[1];
    ImDrawData data_;
};

class TextureStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVALLE_REQUIRE_PRIVATE_DISPLAY();
        context_ = std::make_unique<GlTestContext>();
        ASSERT_TRUE(context_->ready());
        session_ = std::make_unique<gl_texture_store::Session>(&windowDevice);
    }
    void TearDown() override
    {
        session_.reset();
        context_.reset();
    }

    static void* create(const std::vector<float>& rgba, int width, int height)
    {
        void* id = reinterpret_cast<void*>(1); // must be overwritten
        Metal_CreateTextureFromBytes(&windowDevice, &id, rgba.data(), width, height);
        return id;
    }

    std::unique_ptr<GlTestContext> context_;
    std::unique_ptr<gl_texture_store::Session> session_;
};

TEST_F(TextureStore, ConvertsEachSampleByTruncationWithNanAndNegativesAtZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        unsigned char byte;
    };
    const std::vector<Case> cases = {{1.5f, 255},         {-0.2f, 0},  {nan, 0},         {0.5f, 127},
                                     {0.999f, 254},       {1.0f, 255}, {0.0f, 0},        {inf, 255},
                                     {-inf, 0},           {-nan, 0},   {0.99999994f, 254}, {1.0f / 255.0f, 1},
                                     {-0.0f, 0},          {-1e30f, 0}, {1e30f, 255},      {2.0f / 255.0f, 2},
                                     {0.75f, 191}};
    // The cases run through several times at shifting offsets, so each meets
    // both the sixteen-at-a-time conversion and the one for the tail.
    std::vector<float> samples;
    std::vector<unsigned char> expected;
    for (size_t i = 0; i < 17 * 8; ++i) {
        samples.push_back(cases[i % cases.size()].value);
        expected.push_back(cases[i % cases.size()].byte);
    }
    void* id = create(samples, int(samples.size() / 4), 1);
    ASSERT_NE(id, nullptr);
    gl_texture_store::beginFrame();
    const testing_support::TextureBytes bytes = readTexture(gl_texture_store::glName(id));
    ASSERT_EQ(bytes.rgba.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(int(bytes.rgba[i]), int(expected[i])) << "sample " << i << " = " << samples[i];
}

TEST_F(TextureStore, KeepsTheTopRowFirstAndTheFullSize)
{
    // 3 x 2: the top row red, the bottom row blue.
    std::vector<float> rgba;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            rgba.insert(rgba.end(), {y == 0 ? 1.0f : 0.0f, 0.0f, y == 1 ? 1.0f : 0.0f, 1.0f});
    void* id = create(rgba, 3, 2);
    gl_texture_store::beginFrame();
    const testing_support::TextureBytes bytes = readTexture(gl_texture_store::glName(id));
    ASSERT_EQ(bytes.width, 3);
    ASSERT_EQ(bytes.height, 2);
    // Texture row 0 is what ImGui's v = 0 shows: the top of the image.
    EXPECT_EQ(bytes.rgba[0], 255);
    EXPECT_EQ(bytes.rgba[2], 0);
    EXPECT_EQ(bytes.rgba[3 * 4 + 0], 0);
    EXPECT_EQ(bytes.rgba[3 * 4 + 2], 255);
}

TEST_F(TextureStore, UploadsOnlyAtTheWindowsFramePoints)
{
    void* id = create(std::vector<float>(4, 0.5f), 1, 1);
    EXPECT_EQ(gl_texture_store::glName(id), 0u) << "uploaded before a frame point";
    EXPECT_EQ(gl_texture_store::counts().pending, 1u);

    // A texture made during the frame is uploaded just before drawing, and
    // the frame's draw command names its GL texture; the font atlas's GL
    // name, which the store never issued, passes unchanged.
    FrameDrawData frame({id, reinterpret_cast<void*>(uintptr_t(7))});
    gl_texture_store::prepareDraw(frame.get());
    const unsigned name = gl_texture_store::glName(id);
    EXPECT_NE(name, 0u);
    EXPECT_EQ(frame.drawn(0), uintptr_t(name));
    EXPECT_EQ(frame.drawn(1), uintptr_t(7));
    EXPECT_EQ(gl_texture_store::counts().pending, 0u);
}

TEST_F(TextureStore, ReleaseWaitsForTheNextFrameStartAndASecondReleaseDoesNothing)
{
    void* first = create(std::vector<float>(4, 1.0f), 1, 1);
    void* second = create(std::vector<float>(4, 1.0f), 1, 1);
    gl_texture_store::beginFrame();
    const unsigned firstName = gl_texture_store::glName(first);
    ASSERT_TRUE(isGlTexture(firstName));

    // Released during a frame: this frame may still draw it.
    Metal_ReleaseTexture(first);
    EXPECT_EQ(gl_texture_store::glName(first), 0u);
    EXPECT_TRUE(isGlTexture(firstName));
    EXPECT_EQ(gl_texture_store::counts().awaitingDeletion, 1u);
    FrameDrawData frame({first});
    gl_texture_store::prepareDraw(frame.get());
    EXPECT_EQ(frame.drawn(0), uintptr_t(firstName));

    Metal_ReleaseTexture(first);
    Metal_ReleaseTexture(nullptr);
    Metal_ReleaseTexture(reinterpret_cast<void*>(uintptr_t(5)));
    gl_texture_store::beginFrame();
    EXPECT_FALSE(isGlTexture(firstName));
    EXPECT_EQ(gl_texture_store::counts().awaitingDeletion, 0u);
    EXPECT_EQ(gl_texture_store::counts().held, 1u);
    EXPECT_NE(gl_texture_store::glName(second), 0u);
}

TEST_F(TextureStore, TeardownDeletesEveryTextureAndIdsAreNeverReused)
{
    std::set<void*> ids;
    std::vector<unsigned> names;
    for (int i = 0; i < 4; ++i)
        ids.insert(create(std::vector<float>(16, 0.25f), 2, 2));
    gl_texture_store::beginFrame();
    for (void* id : ids)
        names.push_back(gl_texture_store::glName(id));
    Metal_ReleaseTexture(*ids.begin());       // awaiting deletion
    ids.insert(create(std::vector<float>(4, 0.25f), 1, 1)); // still pending

    session_.reset();
    for (unsigned name : names)
        EXPECT_FALSE(isGlTexture(name)) << name;
    const gl_texture_store::Counts after = gl_texture_store::counts();
    EXPECT_EQ(after.held, 0u);
    EXPECT_EQ(after.awaitingDeletion, 0u);

    // Closed: no texture, and the old ids name nothing.
    EXPECT_EQ(create(std::vector<float>(4, 0.5f), 1, 1), nullptr);
    // A new window's store never hands out an id seen before.
    session_ = std::make_unique<gl_texture_store::Session>(&windowDevice);
    for (int i = 0; i < 4; ++i) {
        void* id = create(std::vector<float>(4, 0.5f), 1, 1);
        ASSERT_NE(id, nullptr);
        EXPECT_TRUE(ids.insert(id).second) << "id reused";
    }
}

TEST_F(TextureStore, GivesNullWithoutTheWindowsDeviceOrForSizesTheDriverCannotTake)
{
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const std::vector<float> pixel(4, 0.5f);
    void* id = reinterpret_cast<void*>(1);
    Metal_CreateTextureFromBytes(nullptr, &id, pixel.data(), 1, 1);
    EXPECT_EQ(id, nullptr) << "no device";
    id = reinterpret_cast<void*>(1);
    Metal_CreateTextureFromBytes(&otherDevice, &id, pixel.data(), 1, 1);
    EXPECT_EQ(id, nullptr) << "another window's device";
    for (const auto& size : std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {-1, 1}, {maxSize + 1, 1}, {1, maxSize + 1}}) {
        // Sizes are refused before any pixel is read.
        id = reinterpret_cast<void*>(1);
        Metal_CreateTextureFromBytes(&windowDevice, &id, pixel.data(), size.first, size.second);
        EXPECT_EQ(id, nullptr) << size.first << " x " << size.second;
    }
    id = reinterpret_cast<void*>(1);
    Metal_CreateTextureFromBytes(&windowDevice, &id, nullptr, 1, 1);
    EXPECT_EQ(id, nullptr) << "no pixels";
    Metal_CreateTextureFromBytes(&windowDevice, nullptr, pixel.data(), 1, 1); // nowhere to write: nothing made
    EXPECT_EQ(gl_texture_store::counts().held, 0u);
}

// Two threads make and release textures, as the prediction and thumbnail
// threads do, while this thread runs frames and finally closes the store.
// Under TSan this shows any access outside the store's lock.
TEST_F(TextureStore, StaysConsistentWhileOtherThreadsCreateDuringFramesAndTeardown)
{
    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    std::atomic<int> refused{0};
    auto worker = [&] {
        const std::vector<float> rgba(64 * 64 * 4, 0.75f);
        while (!stop) {
            void* id = nullptr;
            Metal_CreateTextureFromBytes(&windowDevice, &id, rgba.data(), 64, 64);
            if (id) {
                ++made;
                if (made % 2 == 0)
                    Metal_ReleaseTexture(id);
            } else {
                ++refused;
            }
        }
    };
    std::thread prediction(worker);
    std::thread thumbnails(worker);
    for (int frame = 0; frame < 60; ++frame) {
        gl_texture_store::beginFrame();
        ImDrawData empty;
        gl_texture_store::prepareDraw(&empty);
    }
    while (made < 20)
        std::this_thread::yield();
    session_.reset(); // teardown while both threads keep creating
    const int refusedAtClose = refused;
    while (refused < refusedAtClose + 10)
        std::this_thread::yield();
    stop = true;
    prediction.join();
    thumbnails.join();
    EXPECT_EQ(gl_texture_store::counts().held, 0u) << "a texture was recorded after teardown";
    EXPECT_GT(made.load(), 0);
}

} // namespace
