#include "tools/icon_painter/shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace icon_painter {
namespace {

float length(float x, float y)
{
    return std::sqrt(x * x + y * y);
}

constexpr float kPi = 3.14159265358979f;

} // namespace

Shape Circle(Point centre, float radius)
{
    return [=](Point p) { return length(p.x - centre.x, p.y - centre.y) - radius; };
}

Shape Stroke(Point a, Point b, float width)
{
    return [=](Point p) {
        const float dx = b.x - a.x, dy = b.y - a.y;
        const float span = dx * dx + dy * dy;
        float t = span > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / span : 0.0f;
        t = std::clamp(t, 0.0f, 1.0f);
        return length(p.x - (a.x + t * dx), p.y - (a.y + t * dy)) - width * 0.5f;
    };
}

Shape RoundedBox(Point centre, float halfWidth, float halfHeight, float radius, float degrees)
{
    const float angle = degrees * kPi / 180.0f;
    const float c = std::cos(angle), s = std::sin(angle);
    return [=](Point p) {
        // Into the box's own frame.
        const float x = p.x - centre.x, y = p.y - centre.y;
        const float u = std::fabs(c * x + s * y), v = std::fabs(-s * x + c * y);
        const float qx = u - halfWidth + radius, qy = v - halfHeight + radius;
        return length(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
    };
}

Shape Polygon(std::vector<Point> points)
{
    return [points = std::move(points)](Point p) {
        float nearest = std::numeric_limits<float>::max();
        bool inside = false;
        for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const Point& a = points[i];
            const Point& b = points[j];
            const float ex = b.x - a.x, ey = b.y - a.y;
            const float wx = p.x - a.x, wy = p.y - a.y;
            const float t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
            nearest = std::min(nearest, length(wx - ex * t, wy - ey * t));
            // Even-odd crossing of a ray towards +x.
            if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * ex / ey)
                inside = !inside;
        }
        return inside ? -nearest : nearest;
    };
}

Shape HalfPlane(Point point, Point outward)
{
    const float norm = length(outward.x, outward.y);
    const float nx = outward.x / norm, ny = outward.y / norm;
    return [=](Point p) { return (p.x - point.x) * nx + (p.y - point.y) * ny; };
}

Shape Unite(std::vector<Shape> shapes)
{
    return [shapes = std::move(shapes)](Point p) {
        float distance = std::numeric_limits<float>::max();
        for (const Shape& shape : shapes)
            distance = std::min(distance, shape(p));
        return distance;
    };
}

Shape Intersect(Shape a, Shape b)
{
    return [a = std::move(a), b = std::move(b)](Point p) { return std::max(a(p), b(p)); };
}

Shape Cut(Shape shape, Shape hole)
{
    return [shape = std::move(shape), hole = std::move(hole)](Point p) { return std::max(shape(p), -hole(p)); };
}

Shape Outline(Shape shape, float width)
{
    return [shape = std::move(shape), width](Point p) { return std::fabs(shape(p)) - width * 0.5f; };
}

Shape Grow(Shape shape, float amount)
{
    return [shape = std::move(shape), amount](Point p) { return shape(p) - amount; };
}

} // namespace icon_painter
