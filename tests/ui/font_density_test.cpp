// The density builder against the library's own builder: the same atlas at
// density 1, dense glyphs laid out at the logical size above it.
#include "tests/ui/font_atlas_testing.h"
#include "ui/font_density.h"

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <cmath>
#include <limits>

namespace {

using ui_test::Builder;
using ui_test::BuildAtlas;
using ui_test::FontFile;
using ui_test::FontSource;

// Zero-terminated pairs of inclusive bounds, kept at namespace scope so they outlive every atlas
// built from them.
const ImWchar kLatin[] = {0x0020, 0x00FF, 0};
const ImWchar kCyrillic[] = {0x0400, 0x044F, 0};

// Builds one source with the editor's configuration and glyph ranges. Setting merged makes the
// source join the font of the source before it instead of starting a font of its own.
FontSource editorSource(FontFile file, float size = 22.0f, float density = 1.0f, bool merged = false)
{
    FontSource source;
    source.file = file;
    source.sizePixels = size;
    source.config = ui_test::EditorFontConfig();
    source.config.MergeMode = merged;
    source.ranges = ui_test::EditorGlyphRanges();
    source.density = density;
    return source;
}

// The editor's font: Quicksand with the Japanese gothic merged in.
std::vector<FontSource> editorFont(float density)
{
    // The second source is merged, so the atlas ends up with one font built from two sources.
    return {editorSource(FontFile::Quicksand, 22.0f, density),
        editorSource(FontFile::VLGothic, 22.0f, density, /*merged=*/true)};
}

// One recipe that both builders build at density 1; name goes to SCOPED_TRACE to identify the
// failing case.
struct Density1Case {
    const char* name;
    std::vector<FontSource> sources;
    ui_test::AtlasSettings settings;
};

std::vector<Density1Case> density1Cases()
{
    // The library's defaults: oversampling 3 x 1, no snapping, default ranges.
    FontSource plain;
    // Only the size is set. The file stays the first enumerator, the config keeps ImFontConfig's
    // defaults, and ranges stays null.
    plain.sizePixels = 17.5f;

    // Offsets, advance limits, extra spacing, a multiply step and two sizes.
    FontSource tuned = editorSource(FontFile::Quicksand, 15.0f);
    // Each of these settings changes where glyphs go or how their bitmaps look, so the density
    // builder must apply them exactly as the library does at density 1.
    tuned.config.GlyphOffset = ImVec2(1.5f, -2.0f);
    tuned.config.GlyphMinAdvanceX = 11.0f;
    tuned.config.GlyphMaxAdvanceX = 14.0f;
    tuned.config.GlyphExtraSpacing = ImVec2(1.0f, 0.0f);
    tuned.config.RasterizerMultiply = 1.4f;
    tuned.config.OversampleV = 2;
    // A second, larger font with only the Latin range, so two separate fonts share one texture.
    FontSource large = editorSource(FontFile::Quicksand, 31.0f);
    large.ranges = kLatin;

    ui_test::AtlasSettings afterDefaultFont;
    // The default font comes first, which moves the tested font to index 1.
    afterDefaultFont.defaultFontFirst = true;
    ui_test::AtlasSettings narrow;
    // A fixed width of 256, a height that need not be a power of two, and two texels of padding
    // all change how the rectangles are packed.
    narrow.desiredWidth = 256;
    narrow.flags = ImFontAtlasFlags_NoPowerOfTwoHeight;
    narrow.glyphPadding = 2;

    return {
        {"editor font with its merged source", editorFont(1.0f), {}},
        {"library defaults after the default font", {plain}, afterDefaultFont},
        {"tuned source beside a large one", {tuned, large}, {}},
        {"desired width, odd height, wide padding", editorFont(1.0f), narrow},
    };
}

TEST(FontDensity, AtDensityOneTheAtlasIsTheLibrarysOwn)
{
    for (const Density1Case& c : density1Cases()) {
        SCOPED_TRACE(c.name);
        const auto library = BuildAtlas(Builder::Library, c.sources, c.settings);
        const auto ours = BuildAtlas(Builder::Density, c.sources, c.settings);
        // Confirms that the second atlas really went through the density builder, so an empty
        // difference is not the library compared with itself.
        ASSERT_EQ(ImGuiFontDensity::GetBuilder(), ours->FontBuilderIO);
        // Empty means the texture, rectangles, fonts and glyph tables all match, allowing one
        // float step on the far edges of each quad.
        EXPECT_EQ("", ui_test::DescribeDifference(*library, *ours));
    }
}

// A 22-pixel font at density 2 against the library's 22- and 44-pixel fonts.
class DenseFont : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Builds the three atlases once for the whole fixture: the dense one, plus the library's
        // at the logical size (22) and at the rasterized size (44).
        denseAtlas_ = BuildAtlas(Builder::Density, {editorSource(FontFile::Quicksand, 22.0f, 2.0f)});
        logicalAtlas_ = BuildAtlas(Builder::Library, {editorSource(FontFile::Quicksand, 22.0f)});
        rasterAtlas_ = BuildAtlas(Builder::Library, {editorSource(FontFile::Quicksand, 44.0f)});
        // Raw pointers let the tests reach the atlases without going through the unique_ptrs.
        dense_ = denseAtlas_.get();
        logical_ = logicalAtlas_.get();
        raster_ = rasterAtlas_.get();
    }
    static void TearDownTestSuite()
    {
        // Destroys the atlases, through AtlasDeleter, when the suite ends rather than at static
        // destruction.
        denseAtlas_.reset();
        logicalAtlas_.reset();
        rasterAtlas_.reset();
    }

    // The 22-pixel font at density 2, the library's at 22 and at 44 pixels.
    static ui_test::AtlasPtr denseAtlas_, logicalAtlas_, rasterAtlas_;
    static ImFontAtlas *dense_, *logical_, *raster_;
};

// Out-of-class definitions of the static members. The pointers stay empty until SetUpTestSuite
// fills them.
ui_test::AtlasPtr DenseFont::denseAtlas_, DenseFont::logicalAtlas_, DenseFont::rasterAtlas_;
ImFontAtlas *DenseFont::dense_, *DenseFont::logical_, *DenseFont::raster_;

TEST_F(DenseFont, KeepsTheLogicalSizeWithMetricsInDensePixels)
{
    const ImFont& font = *dense_->Fonts[0];
    // FontSize stays the logical 22, while Ascent and Descent must equal the 44-pixel library
    // font's exactly.
    EXPECT_EQ(22.0f, font.FontSize);
    EXPECT_EQ(raster_->Fonts[0]->Ascent, font.Ascent);
    EXPECT_EQ(raster_->Fonts[0]->Descent, font.Descent);
    // Against the logical font the metrics are roughly doubled. The tolerance of 2 allows for
    // rounding at both sizes.
    EXPECT_NEAR(2.0f * logical_->Fonts[0]->Ascent, font.Ascent, 2.0f);
    EXPECT_NEAR(2.0f * logical_->Fonts[0]->Descent, font.Descent, 2.0f);
    // Same glyph count as the library's 22-pixel font, so density neither drops nor adds glyphs.
    EXPECT_EQ(logical_->Fonts[0]->Glyphs.Size, font.Glyphs.Size);
}

TEST_F(DenseFont, TextureHoldsTheBitmapsOfTheDenseSize)
{
    const ImFont& font = *dense_->Fonts[0];
    const ImFont& big = *raster_->Fonts[0];
    for (const ImFontGlyph& glyph : font.Glyphs) {
        SCOPED_TRACE(glyph.Codepoint);
        // Each dense glyph is matched by codepoint against the 44-pixel atlas and must have the
        // same texel rectangle and the same bytes.
        const ImFontGlyph* reference = big.FindGlyphNoFallback(ImWchar(glyph.Codepoint));
        ASSERT_NE(nullptr, reference);
        EXPECT_EQ(ui_test::GlyphTexelWidth(*raster_, *reference), ui_test::GlyphTexelWidth(*dense_, glyph));
        EXPECT_EQ(ui_test::GlyphTexelHeight(*raster_, *reference), ui_test::GlyphTexelHeight(*dense_, glyph));
        EXPECT_EQ(ui_test::GlyphTexels(*raster_, *reference), ui_test::GlyphTexels(*dense_, glyph));
        // Half a texel per logical pixel each way.
        EXPECT_FLOAT_EQ(float(ui_test::GlyphTexelWidth(*dense_, glyph)), 2.0f * (glyph.X1 - glyph.X0));
        EXPECT_FLOAT_EQ(float(ui_test::GlyphTexelHeight(*dense_, glyph)), 2.0f * (glyph.Y1 - glyph.Y0));
    }
}

TEST_F(DenseFont, GlyphsAreLaidOutAtTheLogicalSize)
{
    const ImFont& font = *dense_->Fonts[0];
    const ImFont& small = *logical_->Fonts[0];
    for (const ImFontGlyph& glyph : font.Glyphs) {
        SCOPED_TRACE(glyph.Codepoint);
        // Matched by codepoint against the library's 22-pixel font; advances and horizontal edges
        // may differ by at most a pixel.
        const ImFontGlyph* reference = small.FindGlyphNoFallback(ImWchar(glyph.Codepoint));
        ASSERT_NE(nullptr, reference);
        EXPECT_NEAR(reference->AdvanceX, glyph.AdvanceX, 1.0f);
        EXPECT_NEAR(reference->X0, glyph.X0, 1.0f);
        EXPECT_NEAR(reference->X1, glyph.X1, 1.0f);
        // Vertical placement: both offsets and both boxes are rounded.
        EXPECT_NEAR(reference->Y0, glyph.Y0, 1.5f);
        EXPECT_NEAR(reference->Y1, glyph.Y1, 1.5f);
    }
    // The whole string is measured at 22 pixels with no wrapping. Small per-glyph differences can
    // add up along the string, so 4 pixels are allowed.
    EXPECT_NEAR(small.CalcTextSizeA(22.0f, FLT_MAX, 0.0f, "Corvalle Mirevo").x,
        font.CalcTextSizeA(22.0f, FLT_MAX, 0.0f, "Corvalle Mirevo").x, 4.0f);
}

TEST(FontDensity, SnappedAdvanceIsTheRoundedScaledAdvance)
{
    // For each density there are three atlases: the snapped editor source, the same source
    // unsnapped, and the library's unsnapped font at the dense size.
    for (float density : {1.5f, 2.0f, 3.0f}) {
        SCOPED_TRACE(density);
        FontSource exact = editorSource(FontFile::Quicksand, 22.0f, density);
        exact.config.PixelSnapH = false;
        // Copies the unsnapped source and scales only its size; the library builder ignores its
        // density.
        FontSource exactRaster = exact;
        exactRaster.sizePixels = 22.0f * density;
        const auto snapped = BuildAtlas(Builder::Density, {editorSource(FontFile::Quicksand, 22.0f, density)});
        const auto unsnapped = BuildAtlas(Builder::Density, {exact});
        const auto raster = BuildAtlas(Builder::Library, {exactRaster});
        const ImFont& font = *snapped->Fonts[0];
        // Glyphs are paired by index across the three atlases, relying on all three having the
        // same glyph order from the same file and ranges.
        for (int g = 0; g < font.Glyphs.Size; ++g) {
            // The tab the library adds after the build is four snapped spaces.
            if (font.Glyphs[g].Codepoint == '\t')
                continue;
            // Worked example: a dense advance of 25 at density 2 scales to 12.5. The unsnapped
            // font must hold 12.5 exactly, and the snapped one IM_ROUND(12.5), which is 13.
            const float scaled = raster->Fonts[0]->Glyphs[g].AdvanceX * (1.0f / density);
            EXPECT_EQ(scaled, unsnapped->Fonts[0]->Glyphs[g].AdvanceX);
            EXPECT_EQ(IM_ROUND(scaled), font.Glyphs[g].AdvanceX);
        }
    }
}

struct MergeCase {
    // The densities of the destination font and of the source merged into it, which may differ.
    float destinationDensity;
    float mergedDensity;
};

// The merged source places its glyphs with the destination's Ascent divided
// by its own density.
TEST(FontDensity, MergedSourceUsesTheDestinationsAscentWithItsOwnDensity)
{
    // Equal densities, each side higher than the other in turn, and a fractional pair.
    for (const MergeCase& c : {MergeCase{2.0f, 2.0f}, MergeCase{2.0f, 1.0f}, MergeCase{1.0f, 2.0f}, MergeCase{1.5f, 1.5f}}) {
        SCOPED_TRACE(std::to_string(c.destinationDensity) + " / " + std::to_string(c.mergedDensity));
        FontSource latin = editorSource(FontFile::Quicksand, 22.0f, c.destinationDensity);
        latin.ranges = kLatin;
        FontSource cyrillic = editorSource(FontFile::VLGothic, 22.0f, c.mergedDensity, /*merged=*/true);
        cyrillic.ranges = kCyrillic;
        // latinAlone is the destination without the merge and shows that merging leaves the font's
        // metrics unchanged. raster is the Cyrillic source built alone by the library at its dense
        // size.
        const auto merged = BuildAtlas(Builder::Density, {latin, cyrillic});
        const auto latinAlone = BuildAtlas(Builder::Density, {latin});
        FontSource cyrillicRaster = cyrillic;
        // With MergeMode cleared, raster gets a font of its own whose placement serves as the
        // reference.
        cyrillicRaster.config.MergeMode = false;
        cyrillicRaster.sizePixels = 22.0f * c.mergedDensity;
        const auto raster = BuildAtlas(Builder::Library, {cyrillicRaster});

        const ImFont& font = *merged->Fonts[0];
        // Merging adds no font; the one font records two config sources.
        ASSERT_EQ(1, merged->Fonts.Size);
        EXPECT_EQ(2, font.ConfigDataCount);
        EXPECT_EQ(latinAlone->Fonts[0]->Ascent, font.Ascent);
        EXPECT_EQ(latinAlone->Fonts[0]->Descent, font.Descent);

        const float inverse = 1.0f / c.mergedDensity;
        // Worked example: with an Ascent of 41 and a merged density of 2, offsetY is
        // IM_ROUND(20.5), which is 21.
        const float offsetY = IM_ROUND(font.Ascent * inverse);
        const ImFont& alone = *raster->Fonts[0];
        for (ImWchar codepoint : {ImWchar(0x0416), ImWchar(0x0431), ImWchar(0x044F)}) {
            const ImFontGlyph* glyph = font.FindGlyphNoFallback(codepoint);
            const ImFontGlyph* reference = alone.FindGlyphNoFallback(codepoint);
            ASSERT_NE(nullptr, glyph);
            ASSERT_NE(nullptr, reference);
            // The glyph's top relative to the baseline in the raster font. Scaled down by the
            // merged density and moved by offsetY, it must give the merged glyph's Y0 exactly.
            const float denseTop = reference->Y0 - IM_ROUND(alone.Ascent);
            EXPECT_EQ(denseTop * inverse + offsetY, glyph->Y0);
            // The merged glyph keeps the dense bitmap that the Cyrillic source has at its own
            // density.
            EXPECT_EQ(ui_test::GlyphTexels(*raster, *reference), ui_test::GlyphTexels(*merged, *glyph));
        }
    }
}

TEST(FontDensity, DensityFollowsEachSourceThroughAddFont)
{
    struct Case {
        float given;
        float recorded;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    ImFontAtlas atlas;
    // Zero, negative, NaN and infinite densities are all recorded as 1.
    const std::vector<Case> cases = {{2.0f, 2.0f}, {1.25f, 1.25f}, {0.0f, 1.0f}, {-2.0f, 1.0f}, {nan, 1.0f}, {infinity, 1.0f}};
    // Only recorded, never built: the bytes need not be a font.
    static unsigned char fakeFont[128] = {};
    // Sources are added in the order of cases, so source i must read back cases[i].recorded.
    for (const Case& c : cases) {
        ImFontConfig config;
        config.FontData = fakeFont;
        config.FontDataSize = int(sizeof(fakeFont));
        config.FontDataOwnedByAtlas = false;
        config.SizePixels = 13.0f;
        ImGuiFontDensity::AddFont(&atlas, config, c.given);
    }
    ImFontConfig plain;
    plain.FontData = fakeFont;
    plain.FontDataSize = int(sizeof(fakeFont));
    plain.FontDataOwnedByAtlas = false;
    plain.SizePixels = 13.0f;
    // A plain AddFont on the atlas, after the density calls, must read back as density 1.
    atlas.AddFont(&plain);

    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].recorded, ImGuiFontDensity::GetSourceDensity(&atlas, int(i))) << i;
    EXPECT_EQ(1.0f, ImGuiFontDensity::GetSourceDensity(&atlas, int(cases.size()))) << "plain AddFont";
    // An index with no source at all also reads back as 1.
    EXPECT_EQ(1.0f, ImGuiFontDensity::GetSourceDensity(&atlas, 99));

    // Sources dropped (and the atlas's copies of the bytes freed): nothing
    // recorded survives for a source that later takes the same place.
    ImGuiFontDensity::ClearSources(&atlas);
    EXPECT_EQ(0, atlas.ConfigData.Size);
    // The re-added plain source takes index 0, where density 2 was recorded before, and must now
    // read 1.
    atlas.AddFont(&plain);
    EXPECT_EQ(1.0f, ImGuiFontDensity::GetSourceDensity(&atlas, 0));
}

TEST(FontDensity, ClearSourcesKeepsTheBuiltFonts)
{
    // After a build, ClearSources drops the sources, but the built font, its glyphs, the texture
    // and the cursor data must stay usable.
    auto atlas = BuildAtlas(Builder::Density, editorFont(2.0f));
    const auto reference = BuildAtlas(Builder::Density, editorFont(2.0f));
    ImGuiFontDensity::ClearSources(atlas.get());
    EXPECT_EQ(0, atlas->ConfigData.Size);
    ASSERT_EQ(1, atlas->Fonts.Size);
    EXPECT_TRUE(atlas->Fonts[0]->IsLoaded());
    // The font's ConfigData pointer is cleared along with the sources, so it does not point at a
    // dropped source.
    EXPECT_EQ(nullptr, atlas->Fonts[0]->ConfigData);
    EXPECT_EQ(reference->Fonts[0]->Glyphs.Size, atlas->Fonts[0]->Glyphs.Size);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // The RGBA32 texture can still be fetched and is as wide as the reference's.
    atlas->GetTexDataAsRGBA32(&pixels, &width, &height);
    EXPECT_NE(nullptr, pixels);
    EXPECT_EQ(reference->TexWidth, width);
    // ImGui's own mouse cursor still finds its texels.
    ImVec2 offset, size, border[2], fill[2];
    EXPECT_TRUE(atlas->GetMouseCursorTexData(ImGuiMouseCursor_Arrow, &offset, &size, border, fill));
    // A positive size shows the cursor's texels were found in the atlas.
    EXPECT_GT(size.x, 0.0f);
}

} // namespace
