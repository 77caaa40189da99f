/*
 * Reads a window's ImGui draw list back into rectangles a test can compare. readShapes groups
 * triangles that share vertices into primitives and sorts each into a frame (only the atlas's
 * white pixel), an image (another texture) or a glyph (a UV corner found among the font's glyphs).
 * drawnItems keeps the shapes whose centres lie in the band and drops the window-wide background
 * and any frame strictly inside another. It hangs glyphs and images on the frame holding their
 * centre and joins the rest into texts. describeOverlap then tests the items pairwise.
 */
#include "tests/engine/drawn_items.h"

#include "tests/engine/headless_ui.h"

#include <imgui_internal.h>

#include <algorithm>
#include <map>
#include <numeric>

namespace engine_test {

namespace {

enum class ShapeKind { Frame, Image, Glyph };

// One primitive's bounds over its visible vertices; glyph is set only for Glyph shapes and stays 0
// otherwise.
struct Shape {
    ShapeKind kind;
    ImVec2 min;
    ImVec2 max;
    char glyph = 0;
};

// Inclusive on every edge, so a point on the border counts as inside.
bool contains(const ImVec2& min, const ImVec2& max, const ImVec2& point)
{
    return point.x >= min.x && point.x <= max.x && point.y >= min.y && point.y <= max.y;
}

ImVec2 centreOf(const ImVec2& min, const ImVec2& max)
{
    return ImVec2((min.x + max.x) / 2.0f, (min.y + max.y) / 2.0f);
}

// Union-find root lookup with path halving: each step points a node at its grandparent. Example:
// parent {0,0,1}, findRoot(2) sets parent[2] to 0 and returns 0.
int findRoot(std::vector<int>& parent, int i)
{
    while (parent[size_t(i)] != i) {
        parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        i = parent[size_t(i)];
    }
    return i;
}

// Each primitive ImGui adds (a filled shape, an image, a glyph) has vertices
// of its own, so the triangles that share vertices make up one primitive.
// Anti-aliased fringes are fully clear and are left out of the bounds.
std::vector<Shape> readShapes(const ImDrawList& list)
{
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    const ImVec2 white = atlas->TexUvWhitePixel;
    const GlyphsByCorner glyphByCorner = fontGlyphsByCorner();

    const int vertexCount = list.VtxBuffer.Size;
    // Every vertex starts as a set of its own.
    std::vector<int> parent(static_cast<size_t>(vertexCount));
    std::iota(parent.begin(), parent.end(), 0);
    std::vector<ImTextureID> textureOf(static_cast<size_t>(vertexCount), nullptr);
    // The vertex buffer can hold vertices that no index reaches; only those in a triangle become
    // shapes.
    std::vector<bool> used(static_cast<size_t>(vertexCount), false);
    for (const ImDrawCmd& command : list.CmdBuffer) {
        // A callback command carries no geometry.
        if (command.UserCallback)
            continue;
        // Indices are taken three at a time as one triangle; a trailing incomplete triple is
        // ignored.
        for (unsigned i = 0; i + 2 < command.ElemCount; i += 3) {
            int corner[3];
            for (int k = 0; k < 3; ++k)
                corner[k] = int(list.IdxBuffer[int(command.IdxOffset + i) + k] + command.VtxOffset);
            for (int k = 0; k < 3; ++k) {
                textureOf[size_t(corner[k])] = command.TextureId;
                used[size_t(corner[k])] = true;
            }
            // Joins the second and third corners to the first corner's set, so a quad's two
            // triangles, which share two vertices, end in one set.
            parent[size_t(findRoot(parent, corner[1]))] = findRoot(parent, corner[0]);
            parent[size_t(findRoot(parent, corner[2]))] = findRoot(parent, corner[0]);
        }
    }

    // min and max start out of range so the first visible vertex sets them; fontTexture and
    // whiteOnly are ANDed over the set, so one vertex off the font texture or off the white pixel
    // decides for the whole primitive.
    struct Gathered {
        ImVec2 min{1e30f, 1e30f};
        ImVec2 max{-1e30f, -1e30f};
        bool visible = false;
        bool fontTexture = true;
        bool whiteOnly = true;
        int first = -1;
    };
    std::map<int, Gathered> byRoot;
    for (int v = 0; v < vertexCount; ++v) {
        if (!used[size_t(v)])
            continue; // in no triangle
        Gathered& shape = byRoot[findRoot(parent, v)];
        const ImDrawVert& vertex = list.VtxBuffer[v];
        // v ascends, so first is the set's lowest vertex; its UV is later looked up as the glyph's
        // corner.
        if (shape.first < 0)
            shape.first = v;
        shape.fontTexture = shape.fontTexture && textureOf[size_t(v)] == atlas->TexID;
        shape.whiteOnly = shape.whiteOnly && vertex.uv.x == white.x && vertex.uv.y == white.y;
        // Fully clear vertices still count for the texture and UV tests above, but not for bounds
        // or visibility.
        if ((vertex.col & IM_COL32_A_MASK) == 0)
            continue;
        shape.visible = true;
        shape.min = ImMin(shape.min, vertex.pos);
        shape.max = ImMax(shape.max, vertex.pos);
    }

    std::vector<Shape> shapes;
    for (const auto& [root, gathered] : byRoot) {
        if (!gathered.visible)
            continue;
        // The default kind: font texture with white-pixel UVs only, a filled shape.
        Shape shape{ShapeKind::Frame, gathered.min, gathered.max};
        if (!gathered.fontTexture) {
            shape.kind = ShapeKind::Image;
        } else if (!gathered.whiteOnly) {
            const ImDrawVert& first = list.VtxBuffer[gathered.first];
            const auto glyph = glyphByCorner.find({first.uv.x, first.uv.y});
            if (glyph == glyphByCorner.end())
                continue; // a line or shape drawn from the atlas's own pixels
            shape.kind = ShapeKind::Glyph;
            shape.glyph = char(glyph->second->Codepoint);
        }
        shapes.push_back(shape);
    }
    return shapes;
}

} // namespace

std::vector<DrawnItem> drawnItems(const char* windowName, float top, float bottom)
{
    std::vector<DrawnItem> items;
    // No such window or no draw list gives an empty list.
    const ImGuiWindow* window = ImGui::FindWindowByName(windowName);
    if (!window || !window->DrawList)
        return items;
    std::vector<Shape> shapes;
    for (const Shape& shape : readShapes(*window->DrawList)) {
        const ImVec2 centre = centreOf(shape.min, shape.max);
        // A frame within 1 pixel of both side edges is the window's background. Example: window at
        // x 0, width 1280; a frame over 0.5..1279.5 is dropped.
        const bool background = shape.kind == ShapeKind::Frame && shape.min.x <= window->Pos.x + 1.0f &&
                                shape.max.x >= window->Pos.x + window->Size.x - 1.0f;
        if (centre.y >= top && centre.y <= bottom && !background)
            shapes.push_back(shape);
    }

    // Frames, each without the frames that lie inside it (a slider's grab).
    std::vector<const Shape*> frames;
    for (const Shape& shape : shapes) {
        if (shape.kind != ShapeKind::Frame)
            continue;
        const bool inner = std::any_of(shapes.begin(), shapes.end(), [&](const Shape& other) {
            // Strictly inside, as a grab is: a button of the row's height
            // drawn over a wider one is an overlap, not a part of it.
            return &other != &shape && other.kind == ShapeKind::Frame && contains(other.min, other.max, shape.min) &&
                   contains(other.min, other.max, shape.max) && shape.min.y >= other.min.y + 1.0f &&
                   shape.max.y <= other.max.y - 1.0f;
        });
        if (!inner)
            frames.push_back(&shape);
    }
    // Copies, so labels and widened bounds don't touch shapes; frames later found inside another
    // were never added, so they widen nothing.
    std::vector<DrawnItem> frameItems;
    for (const Shape* frame : frames)
        frameItems.push_back(DrawnItem{"", frame->min, frame->max, false});

    // Glyphs and images on a frame belong to it; the others stand alone, the
    // glyphs joined into texts where less than a glyph's height apart.
    std::vector<const Shape*> loose;
    std::vector<const Shape*> sorted;
    for (const Shape& shape : shapes)
        if (shape.kind != ShapeKind::Frame)
            sorted.push_back(&shape);
    // Left to right, so a frame's label gathers in reading order and a loose glyph meets its
    // text's right end.
    std::sort(sorted.begin(), sorted.end(), [](const Shape* a, const Shape* b) { return a->min.x < b->min.x; });
    for (const Shape* shape : sorted) {
        const ImVec2 centre = centreOf(shape->min, shape->max);
        // The first frame in list order whose rectangle holds the centre wins; its bounds may
        // already have grown from earlier shapes.
        auto owner = std::find_if(frameItems.begin(), frameItems.end(),
                                  [&](const DrawnItem& frame) { return contains(frame.min, frame.max, centre); });
        if (owner == frameItems.end()) {
            loose.push_back(shape);
            continue;
        }
        if (shape->kind == ShapeKind::Glyph)
            owner->text += shape->glyph;
        // A glyph or image that reaches past its frame widens the frame's rectangle.
        owner->min = ImMin(owner->min, shape->min);
        owner->max = ImMax(owner->max, shape->max);
    }
    std::vector<DrawnItem> texts;
    for (const Shape* shape : loose) {
        if (shape->kind == ShapeKind::Image) {
            // Loose images go into items first; frames are later put before them and texts after.
            items.push_back(DrawnItem{"", shape->min, shape->max, true});
            continue;
        }
        // Glyphs come from left to right: one continues the text whose end
        // it follows closely on the same line.
        const float height = shape->max.y - shape->min.y;
        const float middle = centreOf(shape->min, shape->max).y;
        auto text = std::find_if(texts.begin(), texts.end(), [&](const DrawnItem& item) {
            // The gap may be negative or up to max(height, 8). Example: a 13-high glyph at x 105
            // and a text ending at 100 with centres 2 apart: 5 < 13 and 2 < 13, so it joins.
            return shape->min.x - item.max.x < std::max(height, 8.0f) &&
                   std::abs(centreOf(item.min, item.max).y - middle) < height;
        });
        if (text == texts.end()) {
            texts.push_back(DrawnItem{std::string(1, shape->glyph), shape->min, shape->max, false});
            continue;
        }
        text->text += shape->glyph;
        text->min = ImMin(text->min, shape->min);
        text->max = ImMax(text->max, shape->max);
    }
    // Result order: frames, loose images, texts.
    items.insert(items.begin(), frameItems.begin(), frameItems.end());
    items.insert(items.end(), texts.begin(), texts.end());
    return items;
}

std::string describeOverlap(const std::vector<DrawnItem>& items)
{
    const auto name = [](const DrawnItem& item) {
        // Coordinates are truncated to whole pixels for the message.
        const std::string what = item.image ? "an icon" : item.text.empty() ? "a frame" : "\"" + item.text + "\"";
        return what + " at " + std::to_string(int(item.min.x)) + ".." + std::to_string(int(item.max.x)) + " x " +
               std::to_string(int(item.min.y)) + ".." + std::to_string(int(item.max.y));
    };
    for (size_t i = 0; i < items.size(); ++i)
        for (size_t j = i + 1; j < items.size(); ++j) {
            const DrawnItem& a = items[i];
            const DrawnItem& b = items[j];
            // Strict comparisons, so rectangles that only touch do not overlap. Example: x spans
            // 0..10 and 10..20 fail 10 < 10. Only the first pair in index order is reported.
            if (a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y)
                return name(a) + " overlaps " + name(b);
        }
    return "";
}

} // namespace engine_test
