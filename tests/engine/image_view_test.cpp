// The image view in headless frames: where the wheel and the keys zoom, the
// glide of the zoom, strokes and cursors by tool and button, panning, and a
// window too small for the photo.
#include "platform/cursors.h"
#include "tests/engine/editor_harness.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

using engine_test::EditorHarness;

namespace {

// The mask byte under the shown image's centre.
uint8_t maskAtCentre(const EditorHarness& editor)
{
    const image_template<float>& photo = editor.engine.imageHandler.image;
    return editor.engine.mask[size_t(photo.height / 2) * size_t(photo.width) + size_t(photo.width / 2)];
}

void fillMask(EditorHarness& editor, uint8_t value)
{
    std::memset(editor.engine.mask.get(), value, size_t(editor.engine.imageHandler.image.pixelCount()));
}

// The photo pixel at the centre of the image view of the last frame.
ImVec2 pixelAtCentre(const EditorHarness& editor)
{
    const ImGuiWindow* view = EditorHarness::view();
    const float scale =
        editor.engine.displayScale * editor.engine.fitScale * editor.engine.zoomShown * editor.engine.zoomShown;
    return ImVec2((view->Pos.x + view->Size.x / 2.0f - editor.engine.imageOriginX + view->Scroll.x) / scale,
                  (view->Pos.y + view->Size.y / 2.0f - editor.engine.imageOriginY + view->Scroll.y) / scale);
}

// The photo point under `mouse` in the last frame, drawn at `zoom` (the zoom
// in effect when that frame began) with the view's scroll of that frame.
ImVec2 photoPointUnder(const EditorHarness& editor, ImVec2 mouse, float zoom)
{
    const ImGuiWindow* view = EditorHarness::view();
    const float scale = editor.engine.displayScale * editor.engine.fitScale * zoom * zoom;
    return ImVec2((mouse.x - editor.engine.imageOriginX + view->Scroll.x) / scale,
                  (mouse.y - editor.engine.imageOriginY + view->Scroll.y) / scale);
}

} // namespace

TEST(ImageView, TheWheelZoomsOverTheViewOnlyAndCtrlKeysZoomAnywhere)
{
    EditorHarness editor;
    editor.frame();
    // Over the header row, away from the view.
    editor.ui.setMouse(ImVec2(5.0f, 5.0f));
    editor.ui.setWheel(3.0f);
    editor.frame();
    EXPECT_EQ(editor.engine.zoomTarget, 1.0f);

    editor.ui.setMouse(editor.imageCentre());
    editor.frame();
    editor.ui.setWheel(3.0f);
    editor.frame();
    EXPECT_FLOAT_EQ(editor.engine.zoomTarget, 1.1f);
    editor.ui.setWheel(-30.0f);
    editor.frame();
    EXPECT_EQ(editor.engine.zoomTarget, 1.0f) << "kept within 1..3";

    // Ctrl + keypad *: wherever the mouse is, and every frame it is held.
    editor.ui.setMouse(ImVec2(5.0f, 5.0f));
    editor.ui.setCtrl(true);
    editor.ui.setKey(GLFW_KEY_KP_MULTIPLY, true);
    editor.frames(3);
    editor.ui.setKey(GLFW_KEY_KP_MULTIPLY, false);
    EXPECT_FLOAT_EQ(editor.engine.zoomTarget, 1.0f + 3 * 0.5f / 30.0f);
    editor.ui.setKey(GLFW_KEY_KP_SUBTRACT, true);
    editor.frame();
    editor.ui.setKey(GLFW_KEY_KP_SUBTRACT, false);
    EXPECT_FLOAT_EQ(editor.engine.zoomTarget, 1.0f + 2 * 0.5f / 30.0f);
    // Without Ctrl the keypad keys do nothing.
    editor.ui.setCtrl(false);
    editor.ui.setKey(GLFW_KEY_KP_MULTIPLY, true);
    editor.frame();
    editor.ui.setKey(GLFW_KEY_KP_MULTIPLY, false);
    EXPECT_FLOAT_EQ(editor.engine.zoomTarget, 1.0f + 2 * 0.5f / 30.0f);

    // C alone leaves the zoom; Ctrl + C sets it back to 1, and the view
    // glides back to the fitted size.
    editor.engine.zoomTarget = 2.5f;
    editor.frames(70);
    ASSERT_EQ(editor.engine.zoomShown, 2.5f);
    editor.ui.setKey(GLFW_KEY_C, true);
    editor.frames(3);
    editor.ui.setKey(GLFW_KEY_C, false);
    editor.frame();
    EXPECT_EQ(editor.engine.zoomTarget, 2.5f) << "C without Ctrl";
    EXPECT_EQ(editor.engine.zoomShown, 2.5f) << "C without Ctrl";
    editor.ui.setCtrl(true);
    editor.ui.setKey(GLFW_KEY_C, true);
    editor.frame();
    editor.ui.setKey(GLFW_KEY_C, false);
    editor.ui.setCtrl(false);
    EXPECT_EQ(editor.engine.zoomTarget, 1.0f);
    editor.frames(80);
    EXPECT_EQ(editor.engine.zoomShown, 1.0f);
}

TEST(ImageView, TheZoomGlidesTwentyFramesAtSixtyFramesASecondAndTenAtThirty)
{
    struct Case {
        float deltaTime;
        int frames;
    };
    const Case cases[] = {{1.0f / 60.0f, 20}, {1.0f / 144.0f, 20}, {1.0f / 30.0f, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deltaTime);
        EditorHarness editor;
        editor.ui.setDeltaTime(c.deltaTime);
        editor.ui.setMouse(ImVec2(640.0f, 400.0f));
        editor.frame();
        editor.engine.zoomTarget = 1.5f;
        int frames = 0;
        while (editor.engine.zoomShown != 1.5f && frames < 100) {
            editor.frame();
            ++frames;
        }
        EXPECT_EQ(frames, c.frames);
    }
}

TEST(ImageView, TheZoomKeepsThePixelUnderTheMouse)
{
    // A wide photo fills the view's width at every zoom, and from zoom 1.5 on
    // its height too, so the view itself no longer moves while it zooms.
    EditorHarness editor(false, 1280, 480);
    editor.engine.zoomTarget = 1.5f;
    editor.frames(40);
    ASSERT_EQ(editor.engine.zoomShown, 1.5f);
    ImGuiWindow* view = EditorHarness::view();
    ASSERT_NE(view, nullptr);
    const ImVec2 mouse(view->Pos.x + view->Size.x * 0.7f, view->Pos.y + view->Size.y * 0.3f);
    editor.ui.setMouse(mouse);
    editor.frames(2);
    // A frame draws at the zoom in effect when it starts and the scroll the
    // previous frame set; it then moves the zoom and sets the next scroll.
    const auto pixelUnderMouse = [&](float drawnZoom) { return photoPointUnder(editor, mouse, drawnZoom); };
    // ImGui applies whole scroll units, so a frame may show the point a
    // fraction of a window unit off; over the glide it must not creep (with
    // the whole pixel taken again every frame it moved by tens of pixels,
    // without any anchor by hundreds).
    const ImVec2 before = pixelUnderMouse(editor.engine.zoomShown);
    editor.engine.zoomTarget = 2.5f;
    for (int frame = 0; frame < 50; ++frame) {
        const float drawnZoom = editor.engine.zoomShown;
        editor.frame();
        const ImVec2 now = pixelUnderMouse(drawnZoom);
        ASSERT_NEAR(now.x, before.x, 1.0f) << frame;
        ASSERT_NEAR(now.y, before.y, 1.0f) << frame;
    }
    EXPECT_EQ(editor.engine.zoomShown, 2.5f);
}

// A brush held still through a zoom paints one dab under the mouse: the
// glide keeps that photo point there, and every stroke step of the glide is
// mapped at the zoom its frame drew (mapped at the next frame's zoom, the
// steps smeared toward the photo's top-left while zooming in).
TEST(ImageView, ABrushHeldThroughAZoomPaintsOnlyUnderTheMouse)
{
    struct Case {
        const char* name;
        float from, to; // zoom targets; `to` 0: Ctrl + keypad * held instead
    };
    const Case cases[] = {{"wheel in", 1.5f, 2.5f}, {"wheel out", 2.5f, 2.0f}, {"Ctrl + keypad *", 1.5f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorHarness editor(false, 1280, 480); // fills the view from zoom 1.5 on
        editor.engine.tool = int32_t(EditorTool::Brush);
        editor.engine.zoomTarget = c.from;
        editor.frames(80);
        ASSERT_EQ(editor.engine.zoomShown, c.from);
        ImGuiWindow* view = EditorHarness::view();
        ASSERT_NE(view, nullptr);
        const ImVec2 mouse(view->Pos.x + view->Size.x * 0.7f, view->Pos.y + view->Size.y * 0.3f);
        editor.ui.setMouse(mouse);
        editor.frames(2);
        fillMask(editor, 0);
        const auto pixelUnderMouse = [&] { return photoPointUnder(editor, mouse, editor.engine.zoomShown); };
        const ImVec2 dab = pixelUnderMouse();

        editor.ui.setMouseButton(0, true);
        editor.frame();
        if (c.to > 0.0f) {
            editor.engine.zoomTarget = c.to;
        } else {
            editor.ui.setCtrl(true);
            editor.ui.setKey(GLFW_KEY_KP_MULTIPLY, true);
        }
        editor.frames(50);
        editor.ui.setKey(GLFW_KEY_KP_MULTIPLY, false);
        editor.ui.setCtrl(false);
        editor.ui.setMouseButton(0, false);
        editor.frame();
        ASSERT_NE(editor.engine.zoomShown, c.from);
        ASSERT_NEAR(pixelUnderMouse().x, dab.x, 1.0f);
        ASSERT_NEAR(pixelUnderMouse().y, dab.y, 1.0f);

        const image_template<float>& photo = editor.engine.imageHandler.image;
        // The brush's reach, plus the glide's allowed pixel of creep and the
        // step's truncation to whole pixels.
        const float reach = float(editor.engine.brushRadius) + 3.0f;
        int painted = 0, astray = 0;
        for (int y = 0; y < photo.height; ++y)
            for (int x = 0; x < photo.width; ++x)
                if (editor.engine.mask[size_t(y) * size_t(photo.width) + size_t(x)] != 0) {
                    ++painted;
                    astray += std::hypot(float(x) - dab.x, float(y) - dab.y) > reach;
                }
        EXPECT_GT(painted, 0);
        EXPECT_EQ(astray, 0) << "of " << painted << " painted pixels";
    }
}

// A photo narrower than the view grows about the view's centre until it
// fills it; notch by notch, the point first under the mouse comes back
// under it once the view can scroll, and stays there.
TEST(ImageView, NotchByNotchThePointFirstUnderTheMouseEndsUnderIt)
{
    EditorHarness editor(false, 640, 480);
    editor.frames(2);
    ImGuiWindow* view = EditorHarness::view();
    ASSERT_NE(view, nullptr);
    const ImVec2 mouse(view->Pos.x + view->Size.x * 0.8f, view->Pos.y + view->Size.y * 0.7f);
    editor.ui.setMouse(mouse);
    editor.frames(2);
    const auto pixelUnderMouse = [&] { return photoPointUnder(editor, mouse, editor.engine.zoomShown); };
    const ImVec2 before = pixelUnderMouse();
    // Each notch's glide ends before the next.
    for (int notch = 0; notch < 60; ++notch) {
        editor.ui.setWheel(1.0f);
        editor.frames(30);
    }
    ASSERT_EQ(editor.engine.zoomShown, editor.engine.zoomTarget);
    ASSERT_GT(editor.engine.zoomShown, 2.9f);
    const ImVec2 after = pixelUnderMouse();
    EXPECT_NEAR(after.x, before.x, 1.0f);
    EXPECT_NEAR(after.y, before.y, 1.0f);
}

// "  +  " lies below the view: the zoom keeps the view's centre, not the
// point under the button (which pinned the photo's bottom edge).
TEST(ImageView, TheZoomButtonsKeepTheViewsCentre)
{
    EditorHarness editor(false, 1280, 480);
    editor.frames(2);
    ImGuiWindow* view = EditorHarness::view();
    ASSERT_NE(view, nullptr);
    const ImVec2 before = pixelAtCentre(editor);
    ASSERT_TRUE(editor.click("  +  "));
    ASSERT_TRUE(editor.click("  +  "));
    editor.frames(80);
    ASSERT_EQ(editor.engine.zoomShown, 2.0f);
    const ImVec2 after = pixelAtCentre(editor);
    EXPECT_NEAR(after.x, before.x, 2.0f);
    EXPECT_NEAR(after.y, before.y, 2.0f);
}

// Zoomed in, a resized window shows the same part of the photo: the point
// at the view's centre stays there, through a larger window, a smaller one
// (which cuts the scroll's reach) and back.
TEST(ImageView, AResizedWindowKeepsThePhotoPointAtTheViewsCentre)
{
    EditorHarness editor(false, 640, 480);
    const auto resize = [&](int width, int height) {
        editor.windowWidth = width;
        editor.windowHeight = height;
        editor.ui.setDisplaySize(ImVec2(float(width), float(height)));
    };
    resize(1280, 860);
    editor.frames(2);
    ImGuiWindow* view = EditorHarness::view();
    ASSERT_NE(view, nullptr);
    // Off the centre, so the view is scrolled toward the lower right.
    editor.ui.setMouse(ImVec2(view->Pos.x + view->Size.x * 0.7f, view->Pos.y + view->Size.y * 0.65f));
    editor.frame();
    editor.ui.setWheel(60.0f);
    editor.frames(100);
    ASSERT_EQ(editor.engine.zoomShown, 3.0f);
    // The mouse off the window, so nothing but the resize moves the photo.
    editor.ui.setMouse(ImVec2(-FLT_MAX, -FLT_MAX));
    editor.frames(2);
    const ImVec2 start = pixelAtCentre(editor);

    struct Size {
        int width;
        int height;
    };
    for (const Size size : {Size{1600, 1000}, Size{960, 600}, Size{1280, 860}}) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        resize(size.width, size.height);
        editor.frames(3);
        ASSERT_NE(EditorHarness::view(), nullptr);
        const ImVec2 now = pixelAtCentre(editor);
        EXPECT_NEAR(now.x, start.x, 2.0f);
        EXPECT_NEAR(now.y, start.y, 2.0f);
    }
}

// At 100% the whole photo is in view, however wide: nothing to pan to.
TEST(ImageView, AtOneHundredPercentTheWholePhotoIsInView)
{
    for (const ImVec2 photo : {ImVec2(4000, 500), ImVec2(500, 4000), ImVec2(64, 48)}) {
        SCOPED_TRACE(testing::Message() << photo.x << " x " << photo.y);
        EditorHarness editor(false, int(photo.x), int(photo.y));
        editor.frames(2);
        ImGuiWindow* view = EditorHarness::view();
        ASSERT_NE(view, nullptr);
        EXPECT_LE(float(editor.engine.shownWidth), view->Size.x);
        EXPECT_LE(float(editor.engine.shownHeight), view->Size.y);
        EXPECT_LE(view->Pos.x + view->Size.x, float(editor.windowWidth));
        EXPECT_EQ(view->ScrollMax.x, 0.0f);
        EXPECT_EQ(view->ScrollMax.y, 0.0f);
    }
}

// A photo that fits as less than a pixel across is shown a pixel thick, and
// the bottom row stays at the window's foot as for any photo (it rose over
// the tools when the view's room was not taken).
TEST(ImageView, AThinPhotoIsShownAPixelThickAndTheRowsKeepTheirPlaces)
{
    EditorHarness usual;
    usual.frames(2);
    const std::optional<ImVec2> usualApply = usual.ui.find("Apply");
    ASSERT_TRUE(usualApply);
    for (const ImVec2 photo : {ImVec2(3000, 1), ImVec2(1, 1000), ImVec2(3, 3000)}) {
        SCOPED_TRACE(testing::Message() << photo.x << " x " << photo.y);
        EditorHarness editor(false, int(photo.x), int(photo.y));
        editor.frames(2);
        EXPECT_TRUE(EditorHarness::drewTexture(editor.engine.displayTexture));
        EXPECT_GE(editor.engine.shownWidth, 1);
        EXPECT_GE(editor.engine.shownHeight, 1);
        const std::optional<ImVec2> apply = editor.ui.find("Apply");
        ASSERT_TRUE(apply);
        EXPECT_EQ(apply->y, usualApply->y);
    }
}

TEST(ImageView, StrokesAndCursorsFollowTheToolAndTheButton)
{
    struct Case {
        EditorTool tool;
        int button;       // held during the drag; -1 none
        int maskChange;   // sign of the change under the stroke
        CursorKind cursor;
        // The mask tools are off (as for a list, whose files get the whole
        // effect): no tool paints, each is the pan tool.
        bool toolsOff = false;
    };
    const Case cases[] = {
        {EditorTool::Brush, 0, +1, CursorKind::Brush},     {EditorTool::Brush, 1, -1, CursorKind::Eraser},
        {EditorTool::Brush, -1, 0, CursorKind::Brush},     {EditorTool::Eraser, 0, -1, CursorKind::Eraser},
        {EditorTool::Eraser, 1, +1, CursorKind::Brush},    {EditorTool::Eraser, -1, 0, CursorKind::Eraser},
        {EditorTool::Pan, 1, -1, CursorKind::Eraser},      {EditorTool::Pan, 0, 0, CursorKind::HandClosed},
        {EditorTool::Pan, -1, 0, CursorKind::HandOpen},    {EditorTool::Brush, 2, 0, CursorKind::HandClosed},
        {EditorTool::Pan, 1, 0, CursorKind::HandOpen, true}, {EditorTool::Brush, 0, 0, CursorKind::HandClosed, true},
        {EditorTool::Eraser, 1, 0, CursorKind::HandOpen, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tool " << int(c.tool) << ", button " << c.button
                                        << (c.toolsOff ? ", mask tools off" : ""));
        EditorHarness editor;
        editor.engine.tool = int32_t(c.tool);
        editor.engine.maskToolsEnabled = !c.toolsOff;
        editor.frame();
        fillMask(editor, 128);
        const ImVec2 centre = editor.imageCentre();
        editor.ui.setMouse(ImVec2(centre.x - 4.0f, centre.y));
        if (c.button >= 0)
            editor.ui.setMouseButton(c.button, true);
        for (int step = 0; step <= 8; ++step) {
            editor.ui.setMouse(ImVec2(centre.x - 4.0f + float(step), centre.y));
            editor.frame();
        }
        if (c.button >= 0)
            editor.ui.setMouseButton(c.button, false);
        const int change = int(maskAtCentre(editor)) - 128;
        EXPECT_EQ((change > 0) - (change < 0), c.maskChange) << change;
        EXPECT_EQ(editor.engine.requestedCursor, int32_t(c.cursor));
        if (c.cursor == CursorKind::Brush || c.cursor == CursorKind::Eraser) {
            const float ring = editor.engine.brushRadius * editor.engine.fitScale * editor.engine.zoomShown *
                               editor.engine.zoomShown * editor.engine.displayScale;
            EXPECT_FLOAT_EQ(editor.engine.requestedCursorSize, ring);
        }
        editor.frame();
        EXPECT_FALSE(editor.engine.isDown) << "releasing the button ends the stroke";
    }
}

// A drag whose work changes on the way (a second button pressed, one let
// go, a tool key) starts a new stroke at the mouse: the mask between the
// drag and where the last stroke of the new kind ended stays as it was.
TEST(ImageView, AStrokeThatChangesFromPaintingToErasingStartsAfreshAtTheMouse)
{
    struct Case {
        const char* what;
        int earlierButton; // the far dab's button, with the brush tool
        int heldFirst;     // the drag's button
        std::function<void(EditorHarness&)> change;
        CursorKind cursor; // after the change
    };
    const Case cases[] = {
        {"right pressed while painting", 1, 0, [](EditorHarness& e) { e.ui.setMouseButton(1, true); },
         CursorKind::Eraser},
        {"right let go while both are held", 0, 1,
         [](EditorHarness& e) {
             e.ui.setMouseButton(0, true);
             e.frame();
             e.ui.setMouseButton(1, false);
         },
         CursorKind::Brush},
        {"the eraser chosen while painting", 1, 0, [](EditorHarness& e) { e.engine.tool = int32_t(EditorTool::Eraser); },
         CursorKind::Eraser},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorHarness editor(false, 200, 60);
        editor.engine.tool = int32_t(EditorTool::Brush);
        editor.engine.brushRadius = 4;
        editor.frame();
        fillMask(editor, 128);
        const float scale = float(editor.engine.shownWidth) / 200.0f;
        const auto at = [&](float x) {
            return ImVec2(editor.engine.imageOriginX + x * scale, editor.engine.imageOriginY + 30.0f * scale);
        };
        // A dab at the photo's left, a stroke of its own.
        editor.ui.setMouse(at(20));
        editor.ui.setMouseButton(c.earlierButton, true);
        editor.frames(2);
        editor.ui.setMouseButton(c.earlierButton, false);
        editor.frames(2);
        // A drag at its right, whose work changes half-way.
        editor.ui.setMouse(at(160));
        editor.ui.setMouseButton(c.heldFirst, true);
        for (int step = 0; step <= 8; ++step) {
            if (step == 4)
                c.change(editor);
            editor.ui.setMouse(at(160.0f + float(step)));
            editor.frame();
        }
        EXPECT_EQ(editor.engine.requestedCursor, int32_t(c.cursor));
        editor.ui.setMouseButton(0, false);
        editor.ui.setMouseButton(1, false);
        editor.frame();
        const image_template<float>& photo = editor.engine.imageHandler.image;
        for (int x : {60, 90, 120})
            EXPECT_EQ(editor.engine.mask[size_t(30 * photo.width + x)], 128) << "at x " << x;
    }
}

// A stroke swept off the photo in one frame is painted up to the photo's
// edge, on every side, and ends there.
TEST(ImageView, AStrokeSweptOffThePhotoIsPaintedToItsEdge)
{
    struct Case {
        const char* side;
        ImVec2 inside;  // photo pixel where the stroke starts
        ImVec2 outside; // window units beyond the shown photo's edge
        int edgeX, edgeY;
    };
    const Case cases[] = {{"right", {56, 24}, {100, 0}, 63, 24},
                          {"left", {7, 24}, {-100, 0}, 0, 24},
                          {"top", {32, 7}, {0, -100}, 32, 0},
                          {"bottom", {32, 40}, {0, 100}, 32, 47}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        EditorHarness editor;
        editor.engine.tool = int32_t(EditorTool::Brush);
        editor.engine.brushRadius = 2;
        editor.frame();
        fillMask(editor, 0);
        const float scale = float(editor.engine.shownWidth) / float(editor.engine.imageHandler.image.width);
        const ImVec2 start(editor.engine.imageOriginX + (c.inside.x + 0.5f) * scale,
                           editor.engine.imageOriginY + (c.inside.y + 0.5f) * scale);
        const ImVec2 end(c.outside.x > 0   ? editor.engine.imageOriginX + float(editor.engine.shownWidth) + c.outside.x
                         : c.outside.x < 0 ? editor.engine.imageOriginX + c.outside.x
                                           : start.x,
                         c.outside.y > 0   ? editor.engine.imageOriginY + float(editor.engine.shownHeight) + c.outside.y
                         : c.outside.y < 0 ? editor.engine.imageOriginY + c.outside.y
                                           : start.y);
        editor.ui.setMouse(start);
        editor.ui.setMouseButton(0, true);
        editor.frame();
        editor.ui.setMouse(end);
        editor.frame();
        editor.ui.setMouseButton(0, false);
        editor.frame();
        const int width = editor.engine.imageHandler.image.width;
        // Full strength, within the rounding of the segment's nearest points.
        EXPECT_GE(editor.engine.mask[size_t(c.edgeY) * size_t(width) + size_t(c.edgeX)], 250);
        EXPECT_FALSE(editor.engine.isDown);
    }
}

TEST(ImageView, AMiddleDragPansWhateverTheToolAndTheMouseOutsideAsksForTheArrow)
{
    EditorHarness editor(false, 640, 480);
    editor.engine.tool = int32_t(EditorTool::Brush);
    editor.engine.zoomTarget = 3.0f;
    editor.frames(90);
    ASSERT_EQ(editor.engine.zoomShown, 3.0f);
    fillMask(editor, 128);
    ImGuiWindow* view = EditorHarness::view();
    ASSERT_NE(view, nullptr);
    const ImVec2 start(view->Pos.x + view->Size.x / 2, view->Pos.y + view->Size.y / 2);
    editor.ui.setMouse(start);
    editor.frame();
    const ImVec2 scroll = view->Scroll;

    editor.ui.setMouseButton(2, true);
    for (int step = 1; step <= 10; ++step) {
        editor.ui.setMouse(ImVec2(start.x - 3.0f * float(step), start.y - 2.0f * float(step)));
        editor.frame();
    }
    editor.ui.setMouseButton(2, false);
    editor.frame();
    EXPECT_NEAR(view->Scroll.x - scroll.x, 30.0f, 3.0f) << "the image follows the mouse";
    EXPECT_NEAR(view->Scroll.y - scroll.y, 20.0f, 3.0f);
    EXPECT_EQ(maskAtCentre(editor), 128);

    editor.ui.setMouse(ImVec2(5.0f, 5.0f));
    editor.frame();
    EXPECT_EQ(editor.engine.requestedCursor, int32_t(CursorKind::Arrow));
}

// A pan begins where the button went down: a press that comes in one frame
// with a jump of the mouse (a pen put down elsewhere, a slow frame) does not
// move the image by the jump.
TEST(ImageView, APanBeginsWhereTheButtonWentDown)
{
    struct Case {
        EditorTool tool;
        int button;
        float fromX, fromY; // where the mouse was the frame before, from the view's centre
    };
    const Case cases[] = {
        {EditorTool::Pan, 0, -200.0f, -120.0f}, // inside the view
        {EditorTool::Pan, 0, 0.0f, 400.0f},     // below it, over the bottom row
        {EditorTool::Brush, 2, 150.0f, 90.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tool " << int(c.tool) << ", button " << c.button << ", from " << c.fromX
                                        << ", " << c.fromY);
        EditorHarness editor(false, 640, 480);
        editor.engine.tool = int32_t(c.tool);
        editor.engine.zoomTarget = 3.0f;
        editor.frames(90);
        ImGuiWindow* view = EditorHarness::view();
        ASSERT_NE(view, nullptr);
        const ImVec2 centre(view->Pos.x + view->Size.x / 2, view->Pos.y + view->Size.y / 2);
        editor.ui.setMouse(ImVec2(centre.x + c.fromX, centre.y + c.fromY));
        editor.frame();
        const ImVec2 scroll = view->Scroll;

        editor.ui.setMouse(centre);
        editor.ui.setMouseButton(c.button, true);
        editor.frame();
        EXPECT_EQ(view->Scroll.x, scroll.x) << "the press alone moves nothing";
        EXPECT_EQ(view->Scroll.y, scroll.y);
        for (int step = 1; step <= 5; ++step) {
            editor.ui.setMouse(ImVec2(centre.x - 2.0f * float(step), centre.y - float(step)));
            editor.frame();
        }
        editor.ui.setMouseButton(c.button, false);
        editor.frame();
        EXPECT_EQ(view->Scroll.x - scroll.x, 10.0f) << "the image follows the mouse from the press on";
        EXPECT_EQ(view->Scroll.y - scroll.y, 5.0f);
    }
}

TEST(ImageView, AWindowTooSmallForThePhotoDrawsNoImageAndTakesNoStroke)
{
    struct Case {
        int width;
        int height;
    };
    // Too short for the header and the rows; too narrow for the tool column.
    const Case cases[] = {{1280, 90}, {1280, 0}, {20, 800}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        EditorHarness editor;
        editor.engine.tool = int32_t(EditorTool::Brush);
        editor.windowWidth = c.width;
        editor.windowHeight = c.height;
        fillMask(editor, 100);
        editor.ui.setMouse(ImVec2(30.0f, 40.0f));
        editor.ui.setMouseDown(true);
        editor.frames(3);
        editor.ui.setMouse(ImVec2(60.0f, 45.0f));
        editor.frames(2);
        editor.ui.setMouseDown(false);
        EXPECT_FALSE(EditorHarness::drewTexture(editor.engine.displayTexture));
        EXPECT_EQ(EditorHarness::view(), nullptr);
        const uint8_t* mask = editor.engine.mask.get();
        const size_t pixels = size_t(editor.engine.imageHandler.image.pixelCount());
        EXPECT_EQ(std::count(mask, mask + pixels, uint8_t(100)), std::ptrdiff_t(pixels));
        EXPECT_EQ(editor.engine.redraws.load(), 0);
    }
}
