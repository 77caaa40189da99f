// The editor's cursors: the ring images, one brush and one eraser cursor
// rebuilt only when the rounded size changes, the request table, and what
// the X server really shows at the pointer in a running editor window.
#include "platform/cursor_images.h"
#include "platform/cursors.h"
#include "platform/window_cursors.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/private_display.h"
#include "tests/support/recording_engine.h"
#include "tests/support/window_test_run.h"
#include "tests/support/x11_windows.h"
#include "tests/support/xdotool.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <gtest/gtest.h>
#include <lodepng.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <memory>

namespace {

namespace x11 = testing_support::x11;
namespace xdotool = testing_support::xdotool;

uint8_t alphaAt(const CursorImage& image, int x, int y)
{
    // RGBA rows are packed with no padding, so alpha is byte (y*width+x)*4+3: pixel (91,49) of a
    // 95-wide image is byte 4746*4+3 = 18987.
    return image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4 + 3];
}

TEST(RingCursorImage, SizesAndHotSpots)
{
    struct Case {
        double size;
        double scale;
        int side;
        int hotX;
        int hotY;
    };
    // Size 100 gives a 95-pixel side; scale 2 doubles the side and the hot spot to 190 and
    // (92,98). Even size 0 still yields a 5-pixel image.
    for (const Case& c : {Case{100.0, 1.0, 95, 46, 49}, Case{100.0, 2.0, 190, 92, 98}, Case{50.0, 1.0, 50, 23, 26},
                          Case{0.0, 1.0, 5, 1, 4}}) {
        SCOPED_TRACE(std::to_string(c.size) + " at scale " + std::to_string(c.scale));
        const std::optional<CursorImage> image = makeRingCursorImage(c.size, c.scale);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, c.side);
        EXPECT_EQ(image->height, c.side);
        EXPECT_EQ(image->hotX, c.hotX);
        EXPECT_EQ(image->hotY, c.hotY);
    }
    // Negative, NaN, infinite and too-large (3000) sizes must all give no image, not a malformed
    // one.
    for (double size : {-10.0, std::nan(""), std::numeric_limits<double>::infinity(), 3000.0})
        EXPECT_FALSE(makeRingCursorImage(size, 1.0)) << size;
}

TEST(RingCursorImage, IsAWhiteRingOfTheBrushDiameterAboutTheHotSpot)
{
    const std::optional<CursorImage> image = makeRingCursorImage(100.0, 1.0);
    ASSERT_TRUE(image);
    // Diameter 90 about (46, 49): drawn on it, empty inside and outside.
    for (const auto& onRing : std::vector<std::pair<int, int>>{{46 + 45, 49}, {46 - 45, 49}, {46, 49 - 45}, {46, 49 + 45 - 1}})
        EXPECT_GT(alphaAt(*image, onRing.first, onRing.second), 100) << onRing.first << "," << onRing.second;
    EXPECT_EQ(alphaAt(*image, 46, 49), 0);
    EXPECT_EQ(alphaAt(*image, 46 + 30, 49), 0);
    EXPECT_EQ(alphaAt(*image, 2, 2), 0);
    // Byte offset of pixel (91,49) in the 95-wide image, (49*95+91)*4 = 18984, whose R, G and B
    // must all be 255.
    const size_t onRingPixel = (size_t(49) * 95 + size_t(91)) * 4;
    EXPECT_EQ(image->rgba[onRingPixel], 255);
    EXPECT_EQ(image->rgba[onRingPixel + 1], 255);
    EXPECT_EQ(image->rgba[onRingPixel + 2], 255);
}

TEST(PanCursorImage, HasItsHotSpotAtTheCentreInWholePixels)
{
    std::vector<unsigned char> rgba(size_t(145) * 144 * 4, 200);
    std::vector<unsigned char> png;
    // Every byte is 200, so the image is uniform and only its size matters here.
    ASSERT_EQ(lodepng::encode(png, rgba, 145, 144, LCT_RGBA, 8), 0u);
    const std::optional<CursorImage> image = decodeCentredCursorImage(png);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 145);
    // A 145-wide image puts the hot spot at x 72, the half width rounded down to a whole pixel.
    EXPECT_EQ(image->hotX, 72);
    EXPECT_EQ(image->hotY, 72);
    // Bytes that are not a PNG, and no bytes at all, must fail to decode.
    EXPECT_FALSE(decodeCentredCursorImage({1, 2, 3}));
    EXPECT_FALSE(decodeCentredCursorImage({}));
}

// A clear image holding an opaque white disc as wide as its shorter side.
CursorImage whiteDisc(int width, int height)
{
    CursorImage image;
    image.width = width;
    image.height = height;
    image.rgba.assign(size_t(width) * size_t(height) * 4, 0);
    // Pixel centres (x+0.5, y+0.5) are measured from the image centre; in a 144 x 72 image the
    // radius is 36.
    const double radius = std::min(width, height) / 2.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (std::hypot(x + 0.5 - width / 2.0, y + 0.5 - height / 2.0) <= radius) {
                uint8_t* pixel = &image.rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
                pixel[0] = pixel[1] = pixel[2] = pixel[3] = 255;
            }
    return image;
}

TEST(PanCursorImage, IsAnOrdinaryCursorSizeScaledWithTheContentScaleAndCentred)
{
    struct Case {
        int width, height;
        double scale;
        int cursorWidth, cursorHeight, hotX, hotY;
    };
    // The cursor side is 32 times the scale (48 at 1.5, 40 at 1.25), whatever the drawing's size.
    // The hot spot is half of each side, and a 144 x 72 drawing keeps its 2:1 shape as 32 x 16.
    const Case cases[] = {
        {144, 144, 1.0, 32, 32, 16, 16}, {144, 144, 2.0, 64, 64, 32, 32}, {144, 144, 1.5, 48, 48, 24, 24},
        {144, 144, 1.25, 40, 40, 20, 20}, {145, 144, 1.0, 32, 32, 16, 16}, {144, 72, 1.0, 32, 16, 16, 8},
        {16, 16, 2.0, 64, 64, 32, 32}, // a small drawing is enlarged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at scale " +
                     std::to_string(c.scale));
        const std::optional<CursorImage> cursor = makePanCursorImage(whiteDisc(c.width, c.height), c.scale);
        ASSERT_TRUE(cursor);
        EXPECT_EQ(cursor->width, c.cursorWidth);
        EXPECT_EQ(cursor->height, c.cursorHeight);
        EXPECT_EQ(cursor->hotX, c.hotX);
        EXPECT_EQ(cursor->hotY, c.hotY);
        EXPECT_EQ(cursor->rgba.size(), size_t(c.cursorWidth) * size_t(c.cursorHeight) * 4);
    }
    // A zero, negative, NaN or infinite scale, and an empty drawing, must give no cursor.
    for (double scale : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(makePanCursorImage(whiteDisc(144, 144), scale)) << scale;
    EXPECT_FALSE(makePanCursorImage(CursorImage(), 1.0));
}

TEST(PanCursorImage, KeepsTheDrawingsColoursAndCoverage)
{
    const std::optional<CursorImage> cursor = makePanCursorImage(whiteDisc(144, 144), 1.0);
    ASSERT_TRUE(cursor);
    EXPECT_EQ(alphaAt(*cursor, 16, 16), 255) << "inside the disc";
    EXPECT_EQ(alphaAt(*cursor, 0, 0), 0) << "outside it, in the corner";
    // On the edge the disc covers part of the pixel: partly clear, and still
    // white (the clear black around it lends no colour).
    int partial = 0;
    // Walks every pixel in steps of four bytes, checking only those with partial alpha.
    for (size_t i = 0; i < cursor->rgba.size(); i += 4) {
        const uint8_t* pixel = &cursor->rgba[i];
        if (pixel[3] > 0 && pixel[3] < 255) {
            ++partial;
            EXPECT_EQ(pixel[0], 255) << i / 4;
            EXPECT_EQ(pixel[1], 255) << i / 4;
            EXPECT_EQ(pixel[2], 255) << i / 4;
        }
    }
    EXPECT_GT(partial, 0) << "the edge is smoothed";
}

// The cursors of a hidden GLFW window. This test program lies in no bundle,
// so both pan images are missing.
class WindowCursorSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skips the test unless a private display is running; then makes a hidden window with a GL
        // context.
        CORVALLE_REQUIRE_PRIVATE_DISPLAY();
        context_ = std::make_unique<testing_support::GlTestContext>();
        ASSERT_TRUE(context_->ready());
        // Stderr is captured only around construction, so the log of missing pan images can be
        // checked later.
        testing::internal::CaptureStderr();
        cursors_ = std::make_unique<WindowCursors>(context_->window());
        loadLog_ = testing::internal::GetCapturedStderr();
    }
    void TearDown() override
    {
        // The cursor set was built on the context's window, so it is released before that context.
        cursors_.reset();
        context_.reset();
    }

    std::unique_ptr<testing_support::GlTestContext> context_;
    std::unique_ptr<WindowCursors> cursors_;
    std::string loadLog_;
};

TEST_F(WindowCursorSet, FollowTheRequestTableOnlyWhileThePointerIsInside)
{
    WindowCursors& cursors = *cursors_;
    GLFWwindow* window = context_->window();
    // The log names both pan images as nil, since this binary's bundle holds neither.
    EXPECT_NE(loadLog_.find("image1 nil"), std::string::npos) << loadLog_;
    EXPECT_NE(loadLog_.find("image2 nil"), std::string::npos) << loadLog_;

    // Outside the window nothing changes.
    cursors.request(CursorKind::Brush, 40.0f);
    // The pointer is not inside yet, so the request builds no ring and the shown cursor stays the
    // arrow.
    EXPECT_EQ(cursors.ringsBuilt(), 0);
    EXPECT_EQ(cursors.shown().kind, CursorKind::Arrow);

    cursors.setPointerInside(true);
    cursors.request(CursorKind::Arrow, 0.0f);
    EXPECT_NE(cursors.shown().cursor, nullptr) << "the standard arrow";
    cursors.request(CursorKind::HandOpen, 0.0f);
    EXPECT_EQ(cursors.shown().kind, CursorKind::HandOpen);
    EXPECT_EQ(cursors.shown().cursor, nullptr) << "a missing pan image leaves the default cursor";
    cursors.request(CursorKind::HandClosed, 0.0f);
    EXPECT_EQ(cursors.shown().kind, CursorKind::HandClosed);
    cursors.request(CursorKind::Hide, 0.0f);
    EXPECT_TRUE(cursors.shown().hidden);
    // Hide and Unhide switch GLFW's cursor input mode rather than the cursor image.
    EXPECT_EQ(glfwGetInputMode(window, GLFW_CURSOR), GLFW_CURSOR_HIDDEN);
    cursors.request(CursorKind::Unhide, 0.0f);
    EXPECT_FALSE(cursors.shown().hidden);
    EXPECT_EQ(glfwGetInputMode(window, GLFW_CURSOR), GLFW_CURSOR_NORMAL);

    const WindowCursors::Shown before = cursors.shown();
    // Kinds outside the enum, 7 and -1, must leave the shown kind and cursor untouched.
    cursors.request(static_cast<CursorKind>(7), 50.0f);
    cursors.request(static_cast<CursorKind>(-1), 50.0f);
    EXPECT_EQ(cursors.shown().kind, before.kind);
    EXPECT_EQ(cursors.shown().cursor, before.cursor);

    cursors.setPointerInside(false);
    // Once the pointer has left, even an arrow request changes nothing.
    cursors.request(CursorKind::Arrow, 0.0f);
    EXPECT_EQ(cursors.shown().kind, before.kind);
}

TEST_F(WindowCursorSet, RebuildTheRingOnlyWhenTheRoundedSizeChanges)
{
    WindowCursors& cursors = *cursors_;
    cursors.setPointerInside(true);

    // The zoom glide changes the size a little every frame.
    for (float size : {100.2f, 99.8f, 100.4f, 99.5f})
        cursors.request(CursorKind::Brush, size);
    // All four sizes round to 100, so only one ring is built.
    EXPECT_EQ(cursors.ringsBuilt(), 1);
    EXPECT_EQ(cursors.ringSize(CursorKind::Brush), 100);
    GLFWcursor* brush = cursors.shown().cursor;
    ASSERT_NE(brush, nullptr);

    cursors.request(CursorKind::Eraser, 100.0f);
    EXPECT_EQ(cursors.ringsBuilt(), 2) << "the eraser has a ring of its own";
    cursors.request(CursorKind::Brush, 100.0f);
    // Going back to the same brush size reuses the cached cursor instead of rebuilding it.
    EXPECT_EQ(cursors.shown().cursor, brush);
    for (int size = 1; size <= 100; ++size)
        cursors.request(CursorKind::Brush, float(size));
    // Sizes 1 to 99 differ from the cached 100, so each builds a ring (99). The final 100 then
    // differs from 99 and builds one more, so the count goes from 2 to 102; only the latest brush
    // ring is kept.
    EXPECT_EQ(cursors.ringsBuilt(), 102);
    EXPECT_EQ(cursors.ringSize(CursorKind::Brush), 100);
    EXPECT_EQ(cursors.ringSize(CursorKind::Eraser), 100);

    // A size that gives no image keeps the ring there was, with the text.
    testing::internal::CaptureStderr();
    // Negative and NaN sizes give no image. The eraser logs image4 nil and the brush image3 nil,
    // and each keeps its earlier ring.
    cursors.request(CursorKind::Eraser, -20.0f);
    cursors.request(CursorKind::Brush, std::nanf(""));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("image4 nil"), std::string::npos) << log;
    EXPECT_NE(log.find("image3 nil"), std::string::npos) << log;
    EXPECT_EQ(cursors.ringSize(CursorKind::Eraser), 100);
    EXPECT_NE(cursors.shown().cursor, nullptr);

    // A brush wider than the largest cursor shows the largest ring, built
    // once however the size grows, and nothing is logged.
    const int built = cursors.ringsBuilt();
    testing::internal::CaptureStderr();
    // Every size past the largest is clamped to largestRingCursorSize(1.0), which equals the size
    // cached after the first request, so only one more ring is built.
    for (float size : {3000.0f, 3001.0f, 5000.0f, 1e9f})
        cursors.request(CursorKind::Brush, size);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(cursors.ringsBuilt(), built + 1);
    EXPECT_EQ(cursors.ringSize(CursorKind::Brush), long(largestRingCursorSize(1.0)));
    const std::optional<CursorImage> largest = makeRingCursorImage(largestRingCursorSize(2.0), 2.0);
    ASSERT_TRUE(largest);
    // At scale 2 the largest ring is still within three pixels of maxRingCursorSide.
    EXPECT_GT(largest->width, maxRingCursorSide - 3);
}

// The cursor the X server shows, in a running editor window driven by
// SetCursorMac from the engine's frame, with the pointer moved by xdotool.
TEST(EditorWindowCursor, TheServerShowsTheRingInsideTheWindowAndNothingChangesOutside)
{
    CORVALLE_REQUIRE_PRIVATE_DISPLAY();
    testing_support::RecordingEngine engine;
    struct Step {
        std::function<void()> request;                             // in the frame
        std::function<bool(x11::WindowId, const x11::CursorImage&)> done; // after it
        std::function<void(x11::WindowId)> enter;                   // once, before
    };
    unsigned long arrowSerial = 0;
    // Each step may run enter once when it begins, runs request inside every frame, and advances
    // when done accepts the cursor the server shows.
    std::vector<Step> steps = {
        {nullptr, [](x11::WindowId, const x11::CursorImage&) { return true; },
         [](x11::WindowId window) { xdotool::moveMouse(window, 200, 200); }},
        {[] { SetCursorMac(CursorKind::Brush, 100.0f); },
         [](x11::WindowId, const x11::CursorImage& shown) {
             // Matches the ring image of size 100 at scale 1: 95 square with the hot spot at
             // (46,49).
             return shown.width == 95 && shown.height == 95 && shown.hotX == 46 && shown.hotY == 49;
         },
         nullptr},
        {[] { SetCursorMac(CursorKind::Eraser, 50.0f); },
         [](x11::WindowId, const x11::CursorImage& shown) { return shown.width == 50 && shown.hotX == 23; }, nullptr},
        {[] { SetCursorMac(CursorKind::Arrow, 0.0f); },
         [&](x11::WindowId, const x11::CursorImage& shown) {
             // The arrow's serial is kept so the last step can prove that the same cursor is still
             // shown.
             arrowSerial = shown.serial;
             return shown.width != 50;
         },
         nullptr},
        // Outside, a request changes nothing: back inside, the arrow is
        // still the window's cursor.
        {nullptr, [](x11::WindowId, const x11::CursorImage&) { return true; },
         [](x11::WindowId) { xdotool::run({"mousemove", "--sync", "1590", "990"}); }},
        {[] { SetCursorMac(CursorKind::Brush, 30.0f); }, nullptr, nullptr},
        {nullptr,
         [&](x11::WindowId, const x11::CursorImage& shown) { return shown.serial == arrowSerial && shown.width != 32; },
         [](x11::WindowId window) { xdotool::moveMouse(window, 300, 300); }},
    };
    size_t step = 0;
    int framesInStep = 0;
    // A step gets a minute of the wall clock, however fast the frames come.
    auto stepEnd = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    bool entered = false;
    engine.drawFrame = [&](testing_support::RecordingEngine&, int, int, int) {
        if (step < steps.size() && steps[step].request)
            steps[step].request();
    };
    testing_support::WindowTestOptions options;
    options.afterFrame = [&](GLFWwindow* window, const FrameReport&) {
        if (step >= steps.size())
            return;
        const x11::WindowId id = glfwGetX11Window(window);
        if (!entered && steps[step].enter)
            steps[step].enter(id);
        // Set after the first frame of a step, so enter runs only once per step.
        entered = true;
        ++framesInStep;
        const std::optional<x11::CursorImage> shown = x11::currentCursor();
        ASSERT_TRUE(shown);
        // Events reach the window a frame or two after xdotool sent them.
        const bool done = steps[step].done ? steps[step].done(id, *shown) : framesInStep >= 10;
        // At least three frames per step give events sent by xdotool time to arrive.
        if (done && framesInStep >= 3) {
            ++step;
            framesInStep = 0;
            stepEnd = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            entered = false;
        } else if (std::chrono::steady_clock::now() > stepEnd) {
            ADD_FAILURE() << "step " << step << " not reached: cursor " << shown->width << " x " << shown->height
                          << " hot spot " << shown->hotX << "," << shown->hotY;
            // A timeout ends the run by skipping past the last step, after recording which step
            // failed.
            step = steps.size();
        }
        if (step == steps.size())
            testing_support::requestClose(window);
    };
    testing_support::runTestWindow(engine, options);
    // A timeout also reaches the end of the steps, so the added failure is what reports it.
    EXPECT_EQ(step, steps.size());
}

} // namespace
