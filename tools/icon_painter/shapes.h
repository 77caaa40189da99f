// Shapes for the icon painter as signed distance functions: negative inside,
// positive outside, in the drawing's own units. Distances combine simply
// (union, cut, outline, growth), which keeps the drawings short.
#pragma once

#include <functional>
#include <vector>

namespace icon_painter {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

using Shape = std::function<float(Point)>;

Shape Circle(Point centre, float radius);
// A line from a to b with round ends, `width` across.
Shape Stroke(Point a, Point b, float width);
// A rectangle of half extents (halfWidth, halfHeight) about `centre` with
// corners rounded by `radius`, turned by `degrees` (clockwise on screen).
Shape RoundedBox(Point centre, float halfWidth, float halfHeight, float radius, float degrees = 0.0f);
// A closed polygon through `points` (any winding, may be concave).
Shape Polygon(std::vector<Point> points);
// Everything on the side of the line through `point` that `outward` points
// away from.
Shape HalfPlane(Point point, Point outward);

Shape Unite(std::vector<Shape> shapes);
Shape Intersect(Shape a, Shape b);
Shape Cut(Shape shape, Shape hole);
// The band of `width` centred on the shape's edge.
Shape Outline(Shape shape, float width);
Shape Grow(Shape shape, float amount);

} // namespace icon_painter
