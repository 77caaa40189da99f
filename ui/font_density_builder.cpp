// The font atlas builder with per-source rasterization density.
//
// It follows the steps of the library's own stb_truetype builder, so that at
// density 1 the texture and the glyph tables come out the same:
//   BuildAtlas()
//     prepareSources()      check each source's font, find its destination font
//     chooseGlyphs()        the requested code points each source really has,
//                           ascending; a code point goes to the first source
//                           of its font that has it
//     measureGlyphs()       each glyph's rectangle at the dense size S x d
//     packGlyphs()          custom rectangles first, then each source's glyphs,
//                           in an atlas of the library's width heuristic
//     renderGlyphs()        rasterise at S x d, then the multiply step
//     registerGlyphs()      metrics in dense pixels, quads and advances scaled
//                           back to the logical size by 1/d
//     ImFontAtlasBuildFinish()  the library's custom rectangles and lookups
#include "ui/font_density.h"

#include <imgui_internal.h>
#include <stb/stb_rect_pack.h>
#include <stb/stb_truetype.h>

#include <cstring>
#include <vector>

namespace {

// Working record of one font source (one entry of the atlas's ConfigData).
struct SourceWork {
    // Builds a Dear ImGui font atlas in which each font source is rasterised at its own density,
    // following the library's stb_truetype steps so that density 1 gives the same texture.
    // AtlasBuild holds one SourceWork per ConfigData entry, one stb pack context, and two shared
    // per-glyph arrays (rectangles and packed characters) that each source indexes from its
    // firstGlyph. run() calls the steps in a fixed order because each one reads what the step
    // before it wrote: destinations and ranges come before glyph choice, the arrays are sized
    // before measuring, the texture height is known only after packing, and quads are registered
    // only after rendering. BuildAtlas is the function that GetBuilder hands to the atlas as its
    // build hook.
    stbtt_fontinfo fontInfo{};
    const ImWchar* ranges = nullptr;
    // Index into atlas->Fonts of the font whose pointer equals this config's DstFont; it stays -1
    // until prepareSources finds that font.
    int destination = -1;
    // Largest range end among this source's glyph ranges; it sizes the source's bit vector.
    int highestCodepoint = 0;
    // Code points this source supplies; used only inside chooseGlyphs and cleared once they have
    // been copied into codepoints.
    ImBitVector glyphSet;
    std::vector<int> codepoints;
    size_t firstGlyph = 0; // index of its first glyph in the shared arrays
    // Filled by measureGlyphs; it points into packedChars and codepoints, so neither vector may be
    // resized after that step.
    stbtt_pack_range packRange{};
    float density = 1.0f;
    // Cached 1/density that scales dense output back to logical size, e.g. at density 2 a
    // 20-texel-wide glyph spans 10 logical pixels.
    float inverseDensity = 1.0f;
};

// Working record of one destination font.
struct FontWork {
    // Largest code point across all sources merged into this font.
    int highestCodepoint = 0;
    // Code points already claimed by an earlier source of this font, so later merged sources skip
    // them.
    ImBitVector glyphSet;
};

// The library's largest atlas height while packing.
constexpr int kPackingHeightLimit = 1024 * 32;

// Per-build state; it lives only for one BuildAtlas call.
struct AtlasBuild {
    ImFontAtlas* atlas;
    std::vector<SourceWork> sources;
    // One rectangle per chosen glyph, with all sources stored back to back in ConfigData order.
    std::vector<stbrp_rect> rects;
    std::vector<stbtt_packedchar> packedChars;
    // Begun in packGlyphs without pixels, given the texture in allocateTexture, and ended in
    // renderGlyphs.
    stbtt_pack_context packer{};

    // Sized to ConfigData so that sources[i] always describes ConfigData[i].
    explicit AtlasBuild(ImFontAtlas* target) : atlas(target), sources(size_t(target->ConfigData.Size)) {}

    stbrp_rect* rectsOf(const SourceWork& source) { return rects.data() + source.firstGlyph; }
    stbtt_packedchar* packedCharsOf(SourceWork& source) { return packedChars.data() + source.firstGlyph; }

    bool prepareSources()
    {
        for (int i = 0; i < atlas->ConfigData.Size; ++i) {
            ImFontConfig& config = atlas->ConfigData[i];
            SourceWork& source = sources[size_t(i)];
            // The loop stops at the first font that matches.
            for (int f = 0; f < atlas->Fonts.Size && source.destination < 0; ++f)
                if (config.DstFont == atlas->Fonts[f])
                    source.destination = f;
            // A source whose DstFont is not in Fonts fails the whole build.
            if (source.destination < 0)
                return false;
            const unsigned char* data = static_cast<const unsigned char*>(config.FontData);
            // FontNo selects a face within a font collection; a negative offset means there is no
            // such face.
            const int offset = stbtt_GetFontOffsetForIndex(data, config.FontNo);
            if (offset < 0 || !stbtt_InitFont(&source.fontInfo, data, offset))
                return false;
            source.ranges = config.GlyphRanges ? config.GlyphRanges : atlas->GetGlyphRangesDefault();
            // Ranges are pairs ended by a zero; the scan stops at the first pair in which either
            // value is 0.
            for (const ImWchar* range = source.ranges; range[0] && range[1]; range += 2)
                source.highestCodepoint = ImMax(source.highestCodepoint, int(range[1]));
            source.density = ImGuiFontDensity::GetSourceDensity(atlas, i);
            source.inverseDensity = 1.0f / source.density;
        }
        return true;
    }

    size_t chooseGlyphs()
    {
        // First pass: find each font's highest code point so that its bit vector can be created
        // once.
        std::vector<FontWork> fonts(size_t(atlas->Fonts.Size));
        for (const SourceWork& source : sources) {
            FontWork& font = fonts[size_t(source.destination)];
            font.highestCodepoint = ImMax(font.highestCodepoint, source.highestCodepoint);
        }
        size_t total = 0;
        for (SourceWork& source : sources) {
            FontWork& font = fonts[size_t(source.destination)];
            source.glyphSet.Create(source.highestCodepoint + 1);
            // Created only for a font's first source, so the claims persist across all of its
            // merged sources.
            if (font.glyphSet.Storage.empty())
                font.glyphSet.Create(font.highestCodepoint + 1);
            for (const ImWchar* range = source.ranges; range[0] && range[1]; range += 2)
                for (unsigned codepoint = range[0]; codepoint <= range[1]; ++codepoint) {
                    // If two sources of one font both have U+0041, the one earlier in ConfigData
                    // claims it.
                    if (font.glyphSet.TestBit(int(codepoint)))
                        continue;
                    if (!stbtt_FindGlyphIndex(&source.fontInfo, int(codepoint)))
                        continue;
                    source.glyphSet.SetBit(int(codepoint));
                    font.glyphSet.SetBit(int(codepoint));
                }
            // Walking the bits upward yields the code points sorted and without duplicates, even
            // when ranges overlap.
            for (int codepoint = 0; codepoint <= source.highestCodepoint; ++codepoint)
                if (source.glyphSet.TestBit(codepoint))
                    source.codepoints.push_back(codepoint);
            source.glyphSet.Clear();
            // Offsets accumulate, e.g. sources with 95 and 40 glyphs start at 0 and 95.
            source.firstGlyph = total;
            total += source.codepoints.size();
        }
        return total;
    }

    // Rectangle sizes at the dense size; returns the summed area.
    int measureGlyphs()
    {
        int surface = 0;
        const int padding = atlas->TexGlyphPadding;
        for (size_t i = 0; i < sources.size(); ++i) {
            SourceWork& source = sources[i];
            if (source.codepoints.empty())
                continue;
            const ImFontConfig& config = atlas->ConfigData[int(i)];
            // For example, SizePixels 16 at density 2 is measured and rasterised at 32 pixels.
            const float denseSize = config.SizePixels * source.density;
            source.packRange.font_size = denseSize;
            // With an explicit code point array, stb_truetype ignores the first code point.
            source.packRange.first_unicode_codepoint_in_range = 0;
            source.packRange.array_of_unicode_codepoints = source.codepoints.data();
            source.packRange.num_chars = int(source.codepoints.size());
            source.packRange.chardata_for_range = packedCharsOf(source);
            source.packRange.h_oversample = static_cast<unsigned char>(config.OversampleH);
            source.packRange.v_oversample = static_cast<unsigned char>(config.OversampleV);

            // A negative size is taken as an em size, following the stb_truetype convention.
            const float scale = denseSize > 0.0f ? stbtt_ScaleForPixelHeight(&source.fontInfo, denseSize)
                                                 : stbtt_ScaleForMappingEmToPixels(&source.fontInfo, -denseSize);
            stbrp_rect* rect = rectsOf(source);
            for (int codepoint : source.codepoints) {
                const int glyph = stbtt_FindGlyphIndex(&source.fontInfo, codepoint);
                int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
                stbtt_GetGlyphBitmapBoxSubpixel(&source.fontInfo, glyph, scale * float(config.OversampleH),
                    scale * float(config.OversampleV), 0.0f, 0.0f, &x0, &y0, &x1, &y1);
                // For example, a box 10 wide with padding 1 and OversampleH 3 gives a width of 13.
                rect->w = stbrp_coord(x1 - x0 + padding + config.OversampleH - 1);
                rect->h = stbrp_coord(y1 - y0 + padding + config.OversampleV - 1);
                // The summed area serves only the width heuristic in packGlyphs.
                surface += rect->w * rect->h;
                ++rect;
            }
        }
        return surface;
    }

    void packGlyphs(int surface)
    {
        // For example, an area of 2,000,000 gives a side of 1415, below 1433.6 (2048 × 0.7) but at
        // least 716.8, so the width is 1024.
        const int surfaceSide = int(ImSqrt(float(surface))) + 1;
        // The height grows to the lowest bottom edge of any packed glyph.
        atlas->TexHeight = 0;
        if (atlas->TexDesiredWidth > 0)
            atlas->TexWidth = atlas->TexDesiredWidth;
        else
            atlas->TexWidth = (surfaceSide >= 4096 * 0.7f) ? 4096
                : (surfaceSide >= 2048 * 0.7f)              ? 2048
                : (surfaceSide >= 1024 * 0.7f)              ? 1024
                                                            : 512;

        // Custom rectangles go first, into the top left corner, where their
        // texture coordinates stay small.
        stbtt_PackBegin(&packer, nullptr, atlas->TexWidth, kPackingHeightLimit, 0, atlas->TexGlyphPadding, nullptr);
        // Custom rectangles go into the same stbrp context first, so glyphs pack around them.
        ImFontAtlasBuildPackCustomRects(atlas, packer.pack_info);

        for (SourceWork& source : sources) {
            if (source.codepoints.empty())
                continue;
            stbrp_rect* rect = rectsOf(source);
            const int count = int(source.codepoints.size());
            // A rectangle that does not fit keeps was_packed at 0 and does not count toward the
            // height.
            stbrp_pack_rects(static_cast<stbrp_context*>(packer.pack_info), rect, count);
            for (int g = 0; g < count; ++g)
                if (rect[g].was_packed)
                    atlas->TexHeight = ImMax(atlas->TexHeight, rect[g].y + rect[g].h);
        }
    }

    void allocateTexture()
    {
        // The height either gains one row or is rounded up to a power of two, e.g. 700 becomes
        // 1024.
        atlas->TexHeight = (atlas->Flags & ImFontAtlasFlags_NoPowerOfTwoHeight) ? atlas->TexHeight + 1
                                                                                : ImUpperPowerOfTwo(atlas->TexHeight);
        atlas->TexUvScale = ImVec2(1.0f / float(atlas->TexWidth), 1.0f / float(atlas->TexHeight));
        const size_t bytes = size_t(atlas->TexWidth) * size_t(atlas->TexHeight);
        // The atlas owns this buffer; ClearTexData in the next run releases it.
        atlas->TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(bytes));
        std::memset(atlas->TexPixelsAlpha8, 0, bytes);
        // The context was begun without pixels because the height was unknown until packing
        // finished.
        packer.pixels = atlas->TexPixelsAlpha8;
        packer.height = atlas->TexHeight;
    }

    void renderGlyphs()
    {
        for (size_t i = 0; i < sources.size(); ++i) {
            SourceWork& source = sources[i];
            if (source.codepoints.empty())
                continue;
            stbrp_rect* rect = rectsOf(source);
            stbtt_PackFontRangesRenderIntoRects(&packer, &source.fontInfo, &source.packRange, 1, rect);

            const ImFontConfig& config = atlas->ConfigData[int(i)];
            // The lookup table is built only when the multiplier differs from 1, and it touches
            // only packed rectangles.
            if (config.RasterizerMultiply != 1.0f) {
                unsigned char table[256];
                ImFontAtlasBuildMultiplyCalcLookupTable(table, config.RasterizerMultiply);
                for (size_t g = 0; g < source.codepoints.size(); ++g, ++rect)
                    if (rect->was_packed)
                        ImFontAtlasBuildMultiplyRectAlpha8(
                            table, atlas->TexPixelsAlpha8, rect->x, rect->y, rect->w, rect->h, atlas->TexWidth);
            }
        }
        // Ended only after every source has rendered, since all of them share this one context.
        stbtt_PackEnd(&packer);
    }

    void registerGlyphs()
    {
        for (size_t i = 0; i < sources.size(); ++i) {
            SourceWork& source = sources[i];
            if (source.codepoints.empty())
                continue;
            ImFontConfig& config = atlas->ConfigData[int(i)];
            ImFont* font = config.DstFont;

            // Ascent and Descent in dense pixels; a merged source leaves the
            // destination's.
            const float denseScale = stbtt_ScaleForPixelHeight(&source.fontInfo, config.SizePixels * source.density);
            int ascender = 0, descender = 0, lineGap = 0;
            stbtt_GetFontVMetrics(&source.fontInfo, &ascender, &descender, &lineGap);
            // Rounds one unit away from zero and then floors, e.g. 12.3 becomes 13 and -3.4
            // becomes -5.
            const float ascent = ImFloor(float(ascender) * denseScale + (ascender > 0 ? 1.0f : -1.0f));
            const float descent = ImFloor(float(descender) * denseScale + (descender > 0 ? 1.0f : -1.0f));
            ImFontAtlasBuildSetupFont(atlas, font, &config, ascent, descent);

            const float inverse = source.inverseDensity;
            const float offsetX = config.GlyphOffset.x;
            // The destination's Ascent is in dense pixels, e.g. 26 at density 2 places glyphs 13
            // logical pixels down.
            const float offsetY = config.GlyphOffset.y + IM_ROUND(font->Ascent * inverse);
            const float texelU = 1.0f / float(atlas->TexWidth);
            const float texelV = 1.0f / float(atlas->TexHeight);
            const stbtt_packedchar* packed = packedCharsOf(source);
            for (size_t g = 0; g < source.codepoints.size(); ++g, ++packed) {
                const float left = packed->xoff * inverse + offsetX;
                const float right = packed->xoff * inverse + (packed->xoff2 - packed->xoff) * inverse + offsetX;
                const float top = packed->yoff * inverse + offsetY;
                const float bottom = packed->yoff * inverse + (packed->yoff2 - packed->yoff) * inverse + offsetY;
                // Texture coordinates come from packed texel positions scaled by the inverse
                // texture size.
                font->AddGlyph(&config, static_cast<ImWchar>(source.codepoints[g]), left, top, right, bottom,
                    packed->x0 * texelU, packed->y0 * texelV, packed->x1 * texelU, packed->y1 * texelV,
                    packed->xadvance * inverse);
            }
        }
    }

    bool run()
    {
        // Resets all texture state first, so nothing from a previous build survives.
        ImFontAtlasBuildInit(atlas);
        atlas->TexID = ImTextureID(nullptr);
        atlas->TexWidth = atlas->TexHeight = 0;
        atlas->TexUvScale = ImVec2(0.0f, 0.0f);
        atlas->TexUvWhitePixel = ImVec2(0.0f, 0.0f);
        atlas->ClearTexData();

        if (!prepareSources())
            return false;
        const size_t glyphCount = chooseGlyphs();
        // Zeroed so that each rectangle's was_packed starts at false.
        rects.assign(glyphCount, stbrp_rect{});
        packedChars.assign(glyphCount, stbtt_packedchar{});
        // The summed glyph area from measuring sets the atlas width before packing.
        packGlyphs(measureGlyphs());
        allocateTexture();
        renderGlyphs();
        registerGlyphs();
        // Fills the custom rectangles and builds each font's lookup tables from the registered
        // glyphs.
        ImFontAtlasBuildFinish(atlas);
        return true;
    }
};

bool BuildAtlas(ImFontAtlas* atlas)
{
    // An atlas with no sources reports failure without touching its texture.
    if (atlas->ConfigData.Size <= 0)
        return false;
    AtlasBuild build(atlas);
    return build.run();
}

} // namespace

namespace ImGuiFontDensity {

const ImFontBuilderIO* GetBuilder()
{
    // A single static instance for the whole process; only the build hook is set.
    static const ImFontBuilderIO builder = {BuildAtlas};
    return &builder;
}

} // namespace ImGuiFontDensity
