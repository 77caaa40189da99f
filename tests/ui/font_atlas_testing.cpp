/*
 * Builds Dear ImGui font atlases from bundled TTF data, either through the library's stb_truetype
 * builder or through ImGuiFontDensity's builder, and compares two built atlases. BuildAtlas takes
 * each source's bytes from a per-process cache, so the pointers it hands the atlas stay valid for
 * the life of the program. It calls Build once, after all sources are added. DescribeDifference
 * checks the texture, its coordinates, the custom rectangles and then each font, and stops at the
 * first mismatch with a message naming it. The glyph texel helpers turn a glyph's UV rectangle
 * back into whole-texel bounds in the alpha texture.
 */
#include "tests/ui/font_atlas_testing.h"

#include "platform/bundle_resources.h"
#include "ui/font_density.h"

#include <imgui_internal.h>

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

namespace ui_test {
namespace {

// Loads each font file at most once into a function-local static map. std::map never moves its
// elements when more are inserted, so references handed out earlier stay valid as later files are
// added. Any enumerator other than the first picks the second file name.
const std::vector<unsigned char>& fontBytes(FontFile file)
{
    static std::map<FontFile, std::vector<unsigned char>> cache;
    auto found = cache.find(file);
    if (found == cache.end()) {
        const char* name = file == FontFile::Quicksand ? "Quicksand-Regular" : "VL-PGothic-Regular";
        found = cache.emplace(file, loadResource(name, "ttf")).first;
    }
    return found->second;
}

// Equal, or one step apart (the far edges, computed as near edge plus extent).
bool withinOneStep(float a, float b)
{
    // std::nextafter(a, b) is the float next to a in the direction of b. So this accepts exact
    // equality or one unit in the last place, such as 1.0f against the next float above it, but
    // never two steps.
    return a == b || std::nextafter(a, b) == b;
}

template <typename T>
bool sameVector(const ImVector<T>& a, const ImVector<T>& b)
{
    // Compares raw bytes, so equal-sized vectors match only when every element is bitwise
    // identical: for floats, -0.0 and 0.0 differ, and identical NaNs match. The Size == 0 test
    // keeps memcmp away from Data pointers that may be null.
    return a.Size == b.Size && (a.Size == 0 || std::memcmp(a.Data, b.Data, size_t(a.Size) * sizeof(T)) == 0);
}

std::string describeGlyphs(const ImFont& expected, const ImFont& actual, int fontIndex)
{
    std::ostringstream out;
    // Indexes actual's glyphs with expected's count. describeFont has already checked that the two
    // counts are equal, so this stays in range.
    for (int g = 0; g < expected.Glyphs.Size; ++g) {
        const ImFontGlyph& e = expected.Glyphs[g];
        const ImFontGlyph& a = actual.Glyphs[g];
        // Every field must match exactly, except the far edges X1 and Y1, which may differ by one
        // float step.
        const bool same = e.Codepoint == a.Codepoint && e.Visible == a.Visible && e.Colored == a.Colored
            && e.AdvanceX == a.AdvanceX && e.X0 == a.X0 && e.Y0 == a.Y0 && withinOneStep(e.X1, a.X1)
            && withinOneStep(e.Y1, a.Y1) && e.U0 == a.U0 && e.V0 == a.V0 && e.U1 == a.U1 && e.V1 == a.V1;
        if (!same) {
            // Nine significant digits print any float distinctly, so a difference in the last bit
            // still shows in the message.
            out.precision(9);
            out << "font " << fontIndex << " glyph " << g << " (U+" << std::hex << e.Codepoint << std::dec
                << "): expected advance " << e.AdvanceX << " quad " << e.X0 << "," << e.Y0 << "," << e.X1 << ","
                << e.Y1 << " uv " << e.U0 << "," << e.V0 << "," << e.U1 << "," << e.V1 << "; got advance "
                << a.AdvanceX << " quad " << a.X0 << "," << a.Y0 << "," << a.X1 << "," << a.Y1 << " uv " << a.U0
                << "," << a.V0 << "," << a.U1 << "," << a.V1;
            // Only the first differing glyph is reported.
            return out.str();
        }
    }
    return "";
}

// Checks cheap scalar properties before the tables and glyphs, and returns a message for the first
// group that differs. The glyph-count check must come before describeGlyphs, which indexes both
// arrays with the expected count.
std::string describeFont(const ImFont& e, const ImFont& a, int index)
{
    const std::string prefix = "font " + std::to_string(index) + ": ";
    if (e.FontSize != a.FontSize || e.Ascent != a.Ascent || e.Descent != a.Descent)
        return prefix + "metrics differ";
    if (e.ConfigDataCount != a.ConfigDataCount || e.FallbackChar != a.FallbackChar
        || e.EllipsisChar != a.EllipsisChar || e.DotChar != a.DotChar)
        return prefix + "configuration or special characters differ";
    if (e.FallbackAdvanceX != a.FallbackAdvanceX || e.MetricsTotalSurface != a.MetricsTotalSurface)
        return prefix + "fallback advance or surface differ";
    if (e.Glyphs.Size != a.Glyphs.Size)
        return prefix + "glyph count " + std::to_string(e.Glyphs.Size) + " vs " + std::to_string(a.Glyphs.Size);
    // FallbackGlyph points into each font's own Glyphs array, so the fonts are compared by the
    // fallback glyph's index, not its address.
    if ((e.FallbackGlyph - e.Glyphs.Data) != (a.FallbackGlyph - a.Glyphs.Data))
        return prefix + "fallback glyph differs";
    if (!sameVector(e.IndexAdvanceX, a.IndexAdvanceX) || !sameVector(e.IndexLookup, a.IndexLookup))
        return prefix + "lookup tables differ";
    // Used4kPagesMap is a fixed-size array member, so sizeof covers all of it.
    if (std::memcmp(e.Used4kPagesMap, a.Used4kPagesMap, sizeof(e.Used4kPagesMap)) != 0)
        return prefix + "used pages differ";
    return describeGlyphs(e, a, index);
}

} // namespace

// Oversampling of 1 by 1 rasterizes each glyph once at its size, and PixelSnapH rounds advances to
// whole pixels.
ImFontConfig EditorFontConfig()
{
    ImFontConfig config;
    config.OversampleH = 1;
    config.OversampleV = 1;
    config.PixelSnapH = true;
    config.FontBuilderFlags = 1;
    return config;
}

const ImWchar* EditorGlyphRanges()
{
    // Pairs of inclusive first and last codepoints, ended by a zero. The array is static, so the
    // returned pointer stays valid for as long as an atlas needs its GlyphRanges.
    static const ImWchar ranges[] = {0x0400, 0x044F, 0x0020, 0x00FF, 0x2000, 0x206F, 0x3000, 0x30FF, 0x31F0,
        0x31FF, 0xFF00, 0xFFEF, 0};
    return ranges;
}

void AtlasDeleter::operator()(ImFontAtlas* atlas) const
{
    // Runs before delete, so the density builder's records for this atlas go with the atlas.
    ImGuiFontDensity::ClearSources(atlas);
    delete atlas;
}

AtlasPtr BuildAtlas(Builder builder, const std::vector<FontSource>& sources, const AtlasSettings& settings)
{
    AtlasPtr atlas(new ImFontAtlas);
    atlas->FontBuilderIO = builder == Builder::Library ? ImFontAtlasGetBuilderForStbTruetype()
                                                       : ImGuiFontDensity::GetBuilder();
    atlas->TexDesiredWidth = settings.desiredWidth;
    atlas->Flags = settings.flags;
    atlas->TexGlyphPadding = settings.glyphPadding;
    // AddFontDefault is used for both builders, so the default font takes index 0 and the bundle's
    // sources follow it.
    if (settings.defaultFontFirst)
        atlas->AddFontDefault();
    for (const FontSource& source : sources) {
        const std::vector<unsigned char>& bytes = fontBytes(source.file);
        ImFontConfig config = source.config;
        // The const_cast is needed only because ImFontConfig's FontData is non-const; the cached
        // bytes themselves are shared by every atlas built from this file.
        config.FontData = const_cast<unsigned char*>(bytes.data());
        config.FontDataSize = int(bytes.size());
        config.FontDataOwnedByAtlas = false; // the atlas keeps a copy
        config.SizePixels = source.sizePixels;
        config.GlyphRanges = source.ranges;
        // The library path never sees source.density; the density path records it for this source.
        if (builder == Builder::Library)
            atlas->AddFont(&config);
        else
            ImGuiFontDensity::AddFont(atlas.get(), config, source.density);
    }
    // One Build after every source is added, so a merged source joins the font of the source added
    // before it.
    atlas->Build();
    return atlas;
}

std::string DescribeDifference(const ImFontAtlas& e, const ImFontAtlas& a)
{
    // A null TexPixelsAlpha8 on either side means that atlas has no built 8-bit texture to
    // compare.
    if (!e.TexPixelsAlpha8 || !a.TexPixelsAlpha8)
        return "an atlas is not built";
    if (e.TexWidth != a.TexWidth || e.TexHeight != a.TexHeight)
        return "texture size " + std::to_string(e.TexWidth) + "x" + std::to_string(e.TexHeight) + " vs "
            + std::to_string(a.TexWidth) + "x" + std::to_string(a.TexHeight);
    // One byte per texel, width times height bytes. The sizes were checked equal just above, so
    // both buffers have this length.
    if (std::memcmp(e.TexPixelsAlpha8, a.TexPixelsAlpha8, size_t(e.TexWidth) * size_t(e.TexHeight)) != 0)
        return "texture pixels differ";
    // The float fields are compared exactly. TexUvLines is compared bytewise over its whole
    // fixed-size array.
    if (e.TexUvScale.x != a.TexUvScale.x || e.TexUvScale.y != a.TexUvScale.y
        || e.TexUvWhitePixel.x != a.TexUvWhitePixel.x || e.TexUvWhitePixel.y != a.TexUvWhitePixel.y
        || std::memcmp(e.TexUvLines, a.TexUvLines, sizeof(e.TexUvLines)) != 0 || e.TexReady != a.TexReady)
        return "texture coordinates of the white pixel or the lines differ";
    if (e.CustomRects.Size != a.CustomRects.Size)
        return "custom rectangle count differs";
    // Only each custom rectangle's placement is compared.
    for (int r = 0; r < e.CustomRects.Size; ++r)
        if (e.CustomRects[r].X != a.CustomRects[r].X || e.CustomRects[r].Y != a.CustomRects[r].Y)
            return "custom rectangle " + std::to_string(r) + " placed elsewhere";
    if (e.Fonts.Size != a.Fonts.Size)
        return "font count differs";
    // Fonts are paired by position, so both atlases must have added them in the same order.
    for (int f = 0; f < e.Fonts.Size; ++f) {
        const std::string difference = describeFont(*e.Fonts[f], *a.Fonts[f], f);
        if (!difference.empty())
            return difference;
    }
    return "";
}

int GlyphTexelWidth(const ImFontAtlas& atlas, const ImFontGlyph& glyph)
{
    // Rounds each normalized edge to a texel separately, then subtracts. For example, U0 0.25 and
    // U1 0.3125 on a 256-wide texture give 64 and 80, a width of 16.
    return int(std::lround(glyph.U1 * float(atlas.TexWidth))) - int(std::lround(glyph.U0 * float(atlas.TexWidth)));
}

int GlyphTexelHeight(const ImFontAtlas& atlas, const ImFontGlyph& glyph)
{
    return int(std::lround(glyph.V1 * float(atlas.TexHeight))) - int(std::lround(glyph.V0 * float(atlas.TexHeight)));
}

std::vector<unsigned char> GlyphTexels(const ImFontAtlas& atlas, const ImFontGlyph& glyph)
{
    // Rounds each edge the same way GlyphTexelWidth and GlyphTexelHeight do, so the loop reads
    // exactly the rectangle those sizes describe.
    const int left = int(std::lround(glyph.U0 * float(atlas.TexWidth)));
    const int top = int(std::lround(glyph.V0 * float(atlas.TexHeight)));
    const int width = GlyphTexelWidth(atlas, glyph);
    const int height = GlyphTexelHeight(atlas, glyph);
    std::vector<unsigned char> texels;
    // Appends rows top to bottom, each row left to right, with the texture width as the row
    // stride. A zero width or height gives an empty vector.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            texels.push_back(atlas.TexPixelsAlpha8[size_t(top + y) * size_t(atlas.TexWidth) + size_t(left + x)]);
    return texels;
}

} // namespace ui_test
