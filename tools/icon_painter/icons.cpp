// The icons are light shapes on a transparent ground: the editor draws them
// with a white tint over its dark grey buttons. The hands, which also serve as
// pan cursors, are white with a dark outline so they read on any photo.
#include "tools/icon_painter/icons.h"

#include <cmath>
#include <functional>
#include <map>

namespace icon_painter {
namespace {

// The icons are drawn on a 24-unit grid. PaintIcon scales pixels/24, giving 2 for the 48-pixel
// icons and 6 for the 144-pixel hands.
constexpr float kGrid = 24.0f;
// The ink is a light grey (0.9), not pure white.
const Colour kInk{0.9f, 0.9f, 0.9f, 1.0f};
const Colour kHandFill{1.0f, 1.0f, 1.0f, 1.0f};
const Colour kHandEdge{0.08f, 0.08f, 0.08f, 1.0f};

// A point of a frame laid along an axis: `along` units from `origin` in the
// direction `degrees` (clockwise from +x on screen), `across` units to its
// right.
Point onAxis(Point origin, float degrees, float along, float across)
{
    // Rotates (along, across) by the angle. Since screen y grows downwards, 135 degrees points
    // down and to the left: along 1 gives (-0.707, 0.707).
    const float angle = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(angle), s = std::sin(angle);
    return {origin.x + along * c - across * s, origin.y + along * s + across * c};
}

void paintSwap(Canvas& canvas)
{
    // Two arrows: the upper shaft ends in a head tipped at x 20.2, pointing right. The lower one's
    // head tips at x 3.8, pointing left.
    canvas.fill(Unite({
                    Stroke({4.5f, 8.0f}, {16.0f, 8.0f}, 2.2f),
                    Polygon({{14.0f, 3.8f}, {20.2f, 8.0f}, {14.0f, 12.2f}}),
                    Stroke({8.0f, 16.0f}, {19.5f, 16.0f}, 2.2f),
                    Polygon({{10.0f, 11.8f}, {3.8f, 16.0f}, {10.0f, 20.2f}}),
                }),
        kInk);
}

void paintZoom(Canvas& canvas)
{
    // A ring of radius 6 and width 2.2 with a plus inside. The handle starts at (14.6, 14.6), just
    // past the ring's outer edge along the diagonal, so the two join.
    canvas.fill(Unite({
                    Outline(Circle({10.0f, 10.0f}, 6.0f), 2.2f),
                    Stroke({14.6f, 14.6f}, {20.0f, 20.0f}, 3.2f),
                    Stroke({7.6f, 10.0f}, {12.4f, 10.0f}, 1.7f),
                    Stroke({10.0f, 7.6f}, {10.0f, 12.4f}, 1.7f),
                }),
        kInk);
}

void paintBrush(Canvas& canvas)
{
    // Laid along the diagonal from the handle's end (top right) to the tip.
    const Point top{20.2f, 3.8f};
    // At 135 degrees the axis runs from the top right towards the bottom left. Distances are
    // measured along it from (20.2, 3.8): the handle covers 0..8.2, the box centred at 10.1 sits
    // between handle and bristles, and the bristles span 12.2..21.4.
    const float axis = 135.0f;
    auto at = [&](float along, float across) { return onAxis(top, axis, along, across); };
    std::vector<Point> bristles;
    // Pairs of (along, across): the bristles are widest, 2.7 either side, at 14.2 and narrow to a
    // point at 21.4.
    const float outline[][2] = {{12.2f, -2.3f}, {14.2f, -2.7f}, {16.6f, -2.3f}, {18.9f, -1.3f}, {21.4f, 0.4f},
        {18.9f, 1.7f}, {16.6f, 2.4f}, {14.2f, 2.7f}, {12.2f, 2.3f}};
    for (const auto& corner : outline)
        bristles.push_back(at(corner[0], corner[1]));
    canvas.fill(Unite({
                    Stroke(at(0.0f, 0.0f), at(8.2f, 0.0f), 2.4f),
                    RoundedBox(at(10.1f, 0.0f), 1.4f, 2.1f, 0.5f, axis),
                    Polygon(bristles),
                }),
        kInk);
}

void paintEraser(Canvas& canvas)
{
    const Point centre{13.0f, 10.8f};
    // At -45 degrees the axis runs up to the right. The split point sits 2.2 units from the
    // block's centre towards the lower left.
    const float axis = -45.0f;
    const Shape block = RoundedBox(centre, 8.0f, 4.0f, 1.6f, axis);
    // The rubber end (lower left) is solid, the rest drawn as an outline.
    const Point split = onAxis(centre, axis, -2.2f, 0.0f);
    // The axis's unit vector, (0.707, -0.707).
    const Point backwards = onAxis({0.0f, 0.0f}, axis, 1.0f, 0.0f);
    // The last stroke is a line under the eraser at y 20.6.
    canvas.fill(Unite({
                    Outline(block, 1.8f),
                    Intersect(block, HalfPlane(split, backwards)),
                    Stroke({11.5f, 20.6f}, {20.5f, 20.6f}, 1.6f),
                }),
        kInk);
}

void paintDelete(Canvas& canvas)
{
    // The two diagonal strokes are cut out of the disc, leaving a cross-shaped gap in a solid
    // circle.
    canvas.fill(Cut(Circle({12.0f, 12.0f}, 9.6f), Unite({
                                                       Stroke({8.4f, 8.4f}, {15.6f, 15.6f}, 2.4f),
                                                       Stroke({15.6f, 8.4f}, {8.4f, 15.6f}, 2.4f),
                                                   })),
        kInk);
}

// White shape, dark rim, and the rim also drawn in the gaps between parts (the
// fingers) so they stay apart.
void paintHand(Canvas& canvas, const std::vector<Shape>& parts)
{
    const Shape hand = Unite(parts);
    // The grown hand is painted dark first, then the hand itself over it, leaving a dark rim 0.8
    // units wide: 1.6 pixels at 48, 4.8 at 144. Reversing the order would bury the white under the
    // rim.
    canvas.fill(Grow(hand, 0.8f), kHandEdge);
    canvas.fill(hand, kHandFill);
}

void paintHandOpen(Canvas& canvas)
{
    // Palm and wrist, four fingers from left to right, then the thumb reaching down and to the
    // left.
    paintHand(canvas, {
                          RoundedBox({12.2f, 15.0f}, 5.0f, 4.6f, 3.0f),
                          RoundedBox({12.6f, 19.6f}, 4.0f, 2.6f, 1.4f),
                          Stroke({8.0f, 13.0f}, {7.4f, 6.0f}, 2.3f),
                          Stroke({10.9f, 12.0f}, {10.8f, 4.0f}, 2.3f),
                          Stroke({13.8f, 12.0f}, {14.2f, 4.8f}, 2.3f),
                          Stroke({16.3f, 13.6f}, {17.4f, 7.9f}, 2.2f),
                          Stroke({8.2f, 17.2f}, {4.5f, 12.4f}, 2.5f),
                      });
}

void paintHandClosed(Canvas& canvas)
{
    // The fingers are short stubs, about 2 units long, read as folded knuckles.
    paintHand(canvas, {
                          RoundedBox({12.3f, 15.4f}, 5.6f, 4.4f, 3.0f),
                          RoundedBox({12.6f, 19.8f}, 4.2f, 2.5f, 1.4f),
                          Stroke({8.1f, 12.4f}, {8.1f, 10.4f}, 2.4f),
                          Stroke({10.9f, 12.0f}, {10.9f, 9.6f}, 2.4f),
                          Stroke({13.7f, 12.0f}, {13.7f, 9.7f}, 2.4f),
                          Stroke({16.4f, 12.6f}, {16.4f, 10.8f}, 2.3f),
                          Stroke({7.6f, 16.2f}, {5.4f, 13.4f}, 2.5f),
                      });
}

// Head and shoulders filling the frame: a close-up portrait.
Shape closeUp()
{
    // The shoulders reach down to y 29.5, past the 24-unit grid, so the canvas crops them as in a
    // close-up.
    return Unite({
        Circle({12.0f, 10.0f}, 6.4f),
        RoundedBox({12.0f, 17.6f}, 2.6f, 2.2f, 0.8f),
        RoundedBox({12.0f, 24.5f}, 10.5f, 5.0f, 5.0f),
    });
}

// Head and upper body: a half-length portrait.
Shape halfLength()
{
    return Unite({
        Circle({12.0f, 7.4f}, 4.0f),
        RoundedBox({12.0f, 12.2f}, 1.6f, 1.6f, 0.5f),
        RoundedBox({12.0f, 20.2f}, 7.4f, 6.6f, 4.6f),
    });
}

// A whole figure: a full-length portrait.
Shape fullLength()
{
    return Unite({
        Circle({12.0f, 4.3f}, 2.5f),
        RoundedBox({12.0f, 10.4f}, 2.7f, 3.4f, 1.4f),
        Stroke({9.6f, 8.4f}, {8.1f, 13.6f}, 1.7f),
        Stroke({14.4f, 8.4f}, {15.9f, 13.6f}, 1.7f),
        Stroke({10.9f, 13.0f}, {10.3f, 21.4f}, 2.0f),
        Stroke({13.1f, 13.0f}, {13.7f, 21.4f}, 2.0f),
    });
}

void paintNoFace(Canvas& canvas)
{
    const Shape slash = Stroke({4.0f, 20.0f}, {20.0f, 4.0f}, 1.8f);
    // The outline is cut away 1.3 units either side of the slash before the slash is added back,
    // so a clear gap separates the two.
    canvas.fill(Unite({Cut(Outline(halfLength(), 1.5f), Grow(slash, 1.3f)), slash}), kInk);
}

void paintSpots(Canvas& canvas, const std::vector<std::pair<Point, float>>& spots)
{
    std::vector<Shape> circles;
    for (const auto& [centre, radius] : spots)
        circles.push_back(Circle(centre, radius));
    canvas.fill(Unite(circles), kInk);
}

void paintPreset(Canvas& canvas)
{
    const Shape lines = Unite({
        Stroke({4.0f, 6.0f}, {20.0f, 6.0f}, 1.4f),
        Stroke({4.0f, 12.0f}, {20.0f, 12.0f}, 1.4f),
        Stroke({4.0f, 18.0f}, {20.0f, 18.0f}, 1.4f),
    });
    const Shape knobs = Unite({Circle({9.0f, 6.0f}, 2.5f), Circle({15.5f, 12.0f}, 2.5f), Circle({7.0f, 18.0f}, 2.5f)});
    // The lines are cut 1 unit around each knob, so every knob stands apart from its line.
    canvas.fill(Unite({Cut(lines, Grow(knobs, 1.0f)), knobs}), kInk);
}

void paintBands(Canvas& canvas, const std::vector<float>& heights)
{
    std::vector<Shape> bars;
    // The bars share 16 units from x 4 to 20. With 3 bars the pitch is about 5.33, centres fall at
    // about 6.67, 12 and 17.33, and each bar is 0.64 of the pitch wide.
    const float pitch = 16.0f / float(heights.size());
    for (size_t i = 0; i < heights.size(); ++i) {
        const float x = 4.0f + pitch * (float(i) + 0.5f);
        // Each bar's bottom sits at y 20.5. A height of 16 spans 4.5..20.5.
        bars.push_back(RoundedBox({x, 20.5f - heights[i] * 0.5f}, pitch * 0.32f, heights[i] * 0.5f, 1.0f));
    }
    canvas.fill(Unite(bars), kInk);
}

// A dot with `waves` arcs spreading from it towards the top right: live.
void paintLive(Canvas& canvas, int waves)
{
    const Point source{6.0f, 18.0f};
    std::vector<Shape> parts{Circle(source, 2.4f)};
    // The two half-planes' edges pass 0.8 units from the source, the vertical one right of it and
    // the horizontal one above it.
    const Shape quarter = Intersect(HalfPlane({source.x + 0.8f, 0.0f}, {-1.0f, 0.0f}),
        HalfPlane({0.0f, source.y - 0.8f}, {0.0f, 1.0f}));
    for (int i = 1; i <= waves; ++i)
        parts.push_back(Intersect(Outline(Circle(source, 2.4f + 4.6f * float(i)), 2.0f), quarter));
    canvas.fill(Unite(parts), kInk);
}

struct IconDrawing {
    // Canvas side in pixels. The 144 entries repaint the hands at a larger size.
    int pixels;
    std::function<void(Canvas&)> paint;
};

const std::map<std::string, IconDrawing>& drawings()
{
    // Built once, on the first call. std::map keeps the names in byte order, so capitalised names
    // such as "HandClosed" sort before all the lowercase ones.
    static const std::map<std::string, IconDrawing> table = {
        {"swap", {48, paintSwap}},
        {"zoom", {48, paintZoom}},
        {"brush", {48, paintBrush}},
        {"eraser", {48, paintEraser}},
        {"delete", {48, paintDelete}},
        {"HandOpen", {48, paintHandOpen}},
        {"HandClosed", {48, paintHandClosed}},
        {"HandOpen144", {144, paintHandOpen}},
        {"HandClosed144", {144, paintHandClosed}},
        {"face1", {48, [](Canvas& c) { c.fill(closeUp(), kInk); }}},
        {"face2", {48, [](Canvas& c) { c.fill(halfLength(), kInk); }}},
        {"face3", {48, [](Canvas& c) { c.fill(fullLength(), kInk); }}},
        {"noface", {48, paintNoFace}},
        {"dirt1", {48, [](Canvas& c) { paintSpots(c, {{{12.0f, 12.0f}, 3.6f}}); }}},
        {"dirt2", {48, [](Canvas& c) { paintSpots(c, {{{8.0f, 9.0f}, 3.0f}, {{16.0f, 11.0f}, 2.4f}, {{11.0f, 17.0f}, 2.2f}}); }}},
        {"dirt3", {48, [](Canvas& c) {
             paintSpots(c, {{{6.5f, 7.0f}, 2.3f}, {{13.0f, 5.5f}, 1.8f}, {{18.0f, 10.0f}, 2.4f}, {{10.5f, 12.5f}, 2.6f},
                               {{6.5f, 18.0f}, 1.9f}, {{15.5f, 17.5f}, 2.2f}});
         }}},
        {"preset", {48, paintPreset}},
        {"band2", {48, [](Canvas& c) { paintBands(c, {10.0f, 16.0f}); }}},
        {"band3", {48, [](Canvas& c) { paintBands(c, {8.0f, 16.0f, 12.0f}); }}},
        {"live1", {48, [](Canvas& c) { paintLive(c, 1); }}},
        {"live2", {48, [](Canvas& c) { paintLive(c, 2); }}},
        {"live3", {48, [](Canvas& c) { paintLive(c, 3); }}},
    };
    return table;
}

} // namespace

std::vector<std::string> IconNames()
{
    std::vector<std::string> names;
    // Names come out in the map's sorted order.
    for (const auto& entry : drawings())
        names.push_back(entry.first);
    return names;
}

std::optional<Canvas> PaintIcon(const std::string& name)
{
    const auto found = drawings().find(name);
    if (found == drawings().end())
        return std::nullopt;
    const IconDrawing& drawing = found->second;
    // Square canvas, scaled so that the 24-unit grid fills it.
    Canvas canvas(drawing.pixels, drawing.pixels, float(drawing.pixels) / kGrid);
    drawing.paint(canvas);
    return canvas;
}

} // namespace icon_painter
