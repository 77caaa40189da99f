// Building font atlases two ways for the density tests: with the library's
// own stb_truetype builder and with the density builder, from the bundle's
// fonts, and comparing what comes out.
#pragma once

#include <imgui.h>

#include <memory>
#include <string>
#include <vector>

namespace ui_test {

enum class FontFile { Quicksand, VLGothic };

// One font source of a recipe. Unset fields keep ImFontConfig's defaults.
struct FontSource {
    FontFile file = FontFile::Quicksand;
    float sizePixels = 22.0f;
    ImFontConfig config;      // FontData, size and ranges are filled in
    const ImWchar* ranges = nullptr;
    float density = 1.0f;     // ignored by the library's builder
};

// The editor's font configuration: no oversampling, snapped advances.
ImFontConfig EditorFontConfig();
// The editor's glyph ranges.
const ImWchar* EditorGlyphRanges();

enum class Builder { Library, Density };

// Settings of the atlas itself.
struct AtlasSettings {
    int desiredWidth = 0;
    ImFontAtlasFlags flags = 0;
    int glyphPadding = 1;
    // ImGui's default font first, added through the plain call.
    bool defaultFontFirst = false;
};

// Drops the atlas's recorded densities with it.
struct AtlasDeleter {
    void operator()(ImFontAtlas* atlas) const;
};
using AtlasPtr = std::unique_ptr<ImFontAtlas, AtlasDeleter>;

// An atlas built from `sources` (in order; set config.MergeMode to merge).
AtlasPtr BuildAtlas(
    Builder builder, const std::vector<FontSource>& sources, const AtlasSettings& settings = AtlasSettings());

// Empty when the two atlases are the same (texture, custom rectangles, fonts
// and their glyph tables); a quad's right and bottom edges may differ in the
// last bit. Otherwise a description of the first difference.
std::string DescribeDifference(const ImFontAtlas& expected, const ImFontAtlas& actual);

// The glyph's bitmap in the atlas texture, row after row.
std::vector<unsigned char> GlyphTexels(const ImFontAtlas& atlas, const ImFontGlyph& glyph);
int GlyphTexelWidth(const ImFontAtlas& atlas, const ImFontGlyph& glyph);
int GlyphTexelHeight(const ImFontAtlas& atlas, const ImFontGlyph& glyph);

} // namespace ui_test
