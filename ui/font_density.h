// Per-font rasterization density for Dear ImGui 1.86's font atlas.
//
// A font source of logical size S added with density d is rasterised into the
// atlas at S x d pixels and laid out at S again, so each logical pixel of
// text is backed by d x d texels on a display whose framebuffer is d times
// its window. The compiled ImFontConfig has no room for the density, so it is
// kept in a side table beside the atlas, one entry per font source, and read
// by our own builder, which the atlas calls through its public builder hook
// (ImFontAtlas::FontBuilderIO).
//
// Caveats:
// - The builder uses Debian's stb_truetype and stb_rect_pack, the ones the
//   library's own builder links, so at density 1 the atlas is the library's
//   own byte for byte (texture and glyph tables; a quad's right and bottom
//   edges are computed as near edge plus extent and may differ in the last
//   bit).
// - A source added through the plain ImFontAtlas::AddFont* calls has
//   density 1.
// - The table cannot see an atlas go: call ClearSources before an atlas with
//   recorded densities is destroyed (a later atlas at the same address could
//   otherwise meet entries of the old one).
// - The metrics of a dense font: FontSize stays S; Ascent and Descent are in
//   dense pixels (d times larger); glyph quads and advances are logical.
// - A merged source places its glyphs with the destination font's Ascent
//   divided by its own density, so merged sources should share the
//   destination's density.
#pragma once

#include <imgui.h>

struct ImFontBuilderIO;

namespace ImGuiFontDensity {

// The atlas builder that honours the densities.
const ImFontBuilderIO* GetBuilder();

// Adds `config` to the atlas exactly like ImFontAtlas::AddFont and records
// that this source is rasterised at `density` texels per logical pixel. A
// density that is not finite and above 0 counts as 1. Makes the atlas build
// with GetBuilder(). Returns the destination font.
ImFont* AddFont(ImFontAtlas* atlas, const ImFontConfig& config, float density);

// The density recorded for the atlas's font source `index` (its index in
// ConfigData); 1 when none was recorded or the source was replaced since.
float GetSourceDensity(const ImFontAtlas* atlas, int index);

// Drops the atlas's font sources once it is built: ConfigData, the font
// bytes the atlas owns, and the densities recorded for them. The built fonts,
// the texture and the custom rectangles stay; the fonts no longer point at a
// configuration.
void ClearSources(ImFontAtlas* atlas);

} // namespace ImGuiFontDensity
