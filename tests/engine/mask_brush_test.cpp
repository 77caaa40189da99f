// The brush and the eraser on the mask, the tool keys and the distance test:
// the brush's profile, which operation each tool and button makes, strokes
// that reach outside the photo, and long strokes over large photos.
#include "tests/engine/editor_harness.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

using engine_test::EditorHarness;

namespace {

// A 40 x 30 photo whose mask the tests set and read byte by byte; the
// brush's steps are called the way the view calls them.
class MaskBrush : public ::testing::Test {
protected:
    static constexpr int kWidth = 40;
    static constexpr int kHeight = 30;

    MaskBrush() : editor(false, kWidth, kHeight) {}

    void fill(uint8_t value) { std::memset(editor.engine.mask.get(), value, size_t(kWidth * kHeight)); }
    uint8_t at(int x, int y) const { return editor.engine.mask[size_t(y) * kWidth + size_t(x)]; }
    std::vector<uint8_t> maskCopy() const
    {
        return std::vector<uint8_t>(editor.engine.mask.get(), editor.engine.mask.get() + kWidth * kHeight);
    }
    // One stroke step inside an ImGui frame, the right button as given.
    void step(int x, int y, bool continuing, bool rightButton = false)
    {
        editor.ui.setMouseButton(1, rightButton);
        editor.ui.frame([&] { editor.engine.UpdateBrush(x, y, continuing); });
        editor.ui.setMouseButton(1, false);
    }
    // The tool column in a frame, with the keys held that the test set.
    void tools() { editor.ui.frame([&] { editor.engine.ToolsButtons(); }); }

    EditorHarness editor;
};

} // namespace

TEST_F(MaskBrush, TheBrushIsFullWithinHalfItsRadiusAndFadesToNothingAtIt)
{
    editor.engine.tool = int32_t(EditorTool::Brush);
    editor.engine.brushRadius = 10;
    fill(0);
    step(20, 15, false);
    struct Case {
        int dx;
        int dy;
        uint8_t expected;
    };
    // v = trunc(255 - d x 25.5) with d = trunc(distance); the mask gains min(2 v, 255).
    const Case cases[] = {
        {0, 0, 255}, {2, 2, 255}, {3, 3, 255}, {5, 0, 254}, {6, 0, 204}, {6, 6, 102}, {9, 0, 50}, {10, 0, 0}, {8, 6, 0}, {11, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(at(20 + c.dx, 15 + c.dy), c.expected) << c.dx << ", " << c.dy;

    // Strokes build up: the same dab again from another stroke adds again.
    step(20, 16, false);
    step(20, 15, false);
    EXPECT_EQ(at(29, 15), 150);
}

TEST_F(MaskBrush, RadiusOneTouchesOnlyTheCentre)
{
    editor.engine.tool = int32_t(EditorTool::Brush);
    editor.engine.brushRadius = 1;
    fill(0);
    step(7, 9, false);
    std::vector<uint8_t> expected(kWidth * kHeight, 0);
    expected[9 * kWidth + 7] = 255;
    EXPECT_EQ(maskCopy(), expected);
}

TEST_F(MaskBrush, EachToolAndButtonPaintsOrErases)
{
    struct Case {
        EditorTool tool;
        bool right;
        int change; // +1 paint, -1 erase, 0 nothing
    };
    const Case cases[] = {
        {EditorTool::Brush, false, +1}, {EditorTool::Brush, true, -1}, {EditorTool::Eraser, false, -1},
        {EditorTool::Eraser, true, +1}, {EditorTool::Pan, true, -1},   {EditorTool::Pan, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tool " << int(c.tool) << (c.right ? ", right button" : ""));
        editor.engine.tool = int32_t(c.tool);
        editor.engine.lastPaintPos = {};
        editor.engine.lastErasePos = {};
        fill(128);
        const int redraws = editor.engine.redraws.load();
        step(20, 15, false, c.right);
        const int change = int(at(20, 15)) - 128;
        EXPECT_EQ((change > 0) - (change < 0), c.change);
        EXPECT_EQ(editor.engine.redraws.load(), redraws + 1) << "one redraw per step";
    }
}

TEST_F(MaskBrush, AStillMouseChangesNothingANewDabAlwaysPaintsAndALineCoversTheSegment)
{
    editor.engine.tool = int32_t(EditorTool::Brush);
    editor.engine.brushRadius = 2;
    fill(0);
    step(5, 5, false);
    const std::vector<uint8_t> afterFirst = maskCopy();
    const int redraws = editor.engine.redraws.load();
    step(5, 5, true); // the mouse standing still within the stroke
    EXPECT_EQ(maskCopy(), afterFirst);
    EXPECT_EQ(editor.engine.redraws.load(), redraws) << "nothing changed, nothing redrawn";

    // A new dab where the last one was paints again, whatever happened to
    // the spot meanwhile: erased (the erase operation keeps its own last
    // point), cleared.
    fill(0);
    step(5, 5, false);
    EXPECT_EQ(at(5, 5), 255);
    step(5, 5, false, true);
    EXPECT_EQ(at(5, 5), 0);
    step(5, 5, false);
    EXPECT_EQ(at(5, 5), 255);
    fill(0);
    step(5, 5, false);
    EXPECT_EQ(at(5, 5), 255);

    // Continuing from (5, 5) to (30, 5) paints the whole segment between
    // (the nearest points come in 256ths of the segment, within a pixel).
    editor.engine.brushRadius = 3;
    fill(0);
    step(5, 5, false);
    step(30, 5, true);
    for (int x = 5; x <= 30; ++x)
        EXPECT_EQ(at(x, 5), 255) << x;
    EXPECT_EQ(at(32, 5), 170);
    EXPECT_EQ(at(33, 5), 0);
    EXPECT_EQ(at(18, 9), 0);
}

TEST_F(MaskBrush, StrokesOutsideThePhotoNeverWriteOutsideTheMask)
{
    editor.engine.tool = int32_t(EditorTool::Brush);
    editor.engine.brushRadius = 100;
    struct Segment {
        int x0, y0, x1, y1;
    };
    // Wholly outside: left, below, far away, at the ends of the int range.
    const Segment outside[] = {
        {-300, 10, -150, 20}, {10, 200, 30, 160}, {INT_MAX, INT_MAX, INT_MAX - 5, INT_MAX},
        {INT_MIN, INT_MIN, INT_MIN, 3}, {-1000000, -1000000, 1000000, -1000000},
    };
    for (const Segment& s : outside) {
        SCOPED_TRACE(testing::Message() << s.x0 << "," << s.y0 << " - " << s.x1 << "," << s.y1);
        fill(0);
        editor.engine.lastPaintPos = {};
        step(s.x0, s.y0, false);
        step(s.x1, s.y1, true);
        EXPECT_EQ(maskCopy(), std::vector<uint8_t>(kWidth * kHeight, 0));
    }
    // Across the photo from outside: the photo's part is painted, and only
    // the rows the brush reaches (ASan and UBSan watch every write and
    // conversion).
    editor.engine.brushRadius = 3;
    fill(0);
    step(-30, 15, false);
    step(70, 15, true);
    for (int x = 0; x < kWidth; ++x)
        EXPECT_EQ(at(x, 15), 255) << x;
    // From far away the nearest points come in 256ths of a long segment, so
    // only some pixels are reached; none beyond the brush's rows.
    fill(0);
    step(-5000000, 15, false);
    step(5000000, 15, true);
    int outsideRows = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            outsideRows += (y < 12 || y > 18) && at(x, y) != 0;
    EXPECT_EQ(outsideRows, 0);
}

TEST_F(MaskBrush, BracketsGrowAndShrinkTheBrushWithinOneToAHundred)
{
    editor.engine.tool = int32_t(EditorTool::Brush);
    struct Case {
        int key;
        int from;
        int frames;
        int expected;
    };
    const Case cases[] = {
        {GLFW_KEY_RIGHT_BRACKET, 10, 3, 13}, {GLFW_KEY_RIGHT_BRACKET, 99, 3, 100},
        {GLFW_KEY_LEFT_BRACKET, 10, 3, 7},   {GLFW_KEY_LEFT_BRACKET, 2, 3, 1},
    };
    for (const Case& c : cases) {
        editor.engine.brushRadius = c.from;
        editor.ui.setKey(c.key, true);
        for (int i = 0; i < c.frames; ++i)
            tools();
        editor.ui.setKey(c.key, false);
        EXPECT_EQ(editor.engine.brushRadius, c.expected) << c.from;
    }
    // With the pan tool the size controls are not there.
    editor.engine.tool = int32_t(EditorTool::Pan);
    editor.engine.brushRadius = 10;
    editor.ui.setKey(GLFW_KEY_RIGHT_BRACKET, true);
    tools();
    editor.ui.setKey(GLFW_KEY_RIGHT_BRACKET, false);
    EXPECT_EQ(editor.engine.brushRadius, 10);
}

TEST_F(MaskBrush, ToolKeysChooseAndCtrlFillsOrClearsTheMask)
{
    struct Case {
        int key;
        bool ctrl;
        EditorTool tool;
        int maskValue; // -1 unchanged
    };
    const Case cases[] = {
        {GLFW_KEY_B, false, EditorTool::Brush, -1}, {GLFW_KEY_E, false, EditorTool::Eraser, -1},
        {GLFW_KEY_Z, false, EditorTool::Pan, -1},   {GLFW_KEY_B, true, EditorTool::Brush, 255},
        {GLFW_KEY_E, true, EditorTool::Eraser, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << (c.ctrl ? " with Ctrl" : ""));
        fill(77);
        const int redraws = editor.engine.redraws.load();
        editor.ui.setCtrl(c.ctrl);
        editor.ui.setKey(c.key, true);
        tools();
        editor.ui.setKey(c.key, false);
        editor.ui.setCtrl(false);
        EXPECT_EQ(editor.engine.tool, int32_t(c.tool));
        const uint8_t expected = c.maskValue < 0 ? 77 : uint8_t(c.maskValue);
        EXPECT_EQ(maskCopy(), std::vector<uint8_t>(kWidth * kHeight, expected));
        EXPECT_EQ(editor.engine.redraws.load(), redraws + 1);
    }
}

TEST_F(MaskBrush, InvertTwiceRestoresTheMask)
{
    for (int i = 0; i < kWidth * kHeight; ++i)
        editor.engine.mask[size_t(i)] = uint8_t(i * 7);
    const std::vector<uint8_t> original = maskCopy();
    editor.engine.invertMask();
    EXPECT_EQ(at(1, 0), 255 - 7);
    editor.engine.invertMask();
    EXPECT_EQ(maskCopy(), original);
}

TEST_F(MaskBrush, BrushToolsAreNotOfferedWhileAListExists)
{
    editor.engine.batchState = 2;
    fill(77);
    editor.ui.setCtrl(true);
    for (const int key : {GLFW_KEY_B, GLFW_KEY_E}) {
        editor.ui.setKey(key, true);
        tools();
        editor.ui.setKey(key, false);
    }
    editor.ui.setCtrl(false);
    EXPECT_EQ(editor.engine.tool, int32_t(EditorTool::Pan));
    EXPECT_EQ(maskCopy(), std::vector<uint8_t>(kWidth * kHeight, 77));

    editor.engine.batchState = 0;
    editor.ui.setKey(GLFW_KEY_B, true);
    tools();
    editor.ui.setKey(GLFW_KEY_B, false);
    EXPECT_EQ(editor.engine.tool, int32_t(EditorTool::Brush));
}

TEST(SegmentDistance, LongStrokesOverLargePhotosDoNotOverflow)
{
    struct Case {
        int x, y, x1, y1, x2, y2;
        int64_t expected;
    };
    const Case cases[] = {
        // Short segments, both ends and the middle.
        {5, 5, 0, 0, 10, 0, 25},
        {-3, 4, 0, 0, 10, 0, 25},
        {14, 3, 0, 0, 10, 0, 25},
        {3, 3, 3, 3, 3, 3, 0},
        // Products beyond 32 bits: (30000 x 60000) x 256, and lengths of 2.5e9.
        {30000, 7, 0, 0, 60000, 0, 49},
        {40000, 30003, 0, 0, 40000, 30000, 9},
        {-20000, 0, 30000, 0, 60000, 0, int64_t(50000) * 50000},
        // A point far from a diagonal across a 60000-pixel photo.
        {60000, 0, 0, 0, 60000, 60000, int64_t(30000) * 30000 * 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pDistance(c.x, c.y, c.x1, c.y1, c.x2, c.y2), c.expected)
            << c.x << "," << c.y << " to " << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
}
