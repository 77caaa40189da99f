// PhotoEngine: the window's UI resources: theme, font and icon textures.
//
// Index of this file:
// [SECTION] UI font
// [SECTION] Preparing the resources
// [SECTION] Icon textures
//
// PrepareResources()                once per window, before the first frame
//   SetupThemes()                   the grey theme on the window's context
//   loadEditorFont()                Quicksand at 22, Cyrillic, kana and the
//                                   full-width forms merged in from VL PGothic,
//                                   rasterised at the framebuffer's density
//   header and icons                decoded and made into textures, only with
//                                   the window's device
#include "engine/PhotoEngine.h"

#include "engine/IconPixels.h"
#include "engine/UiTheme.h"
#include "platform/bundle_resources.h"
#include "platform/texture_store.h"
#include "ui/font_density.h"

#include <imgui.h>

#include <climits>
#include <vector>

//-----------------------------------------------------------------------------
// [SECTION] UI font
//-----------------------------------------------------------------------------

namespace {

constexpr float kFontSize = 22.0f;

// Cyrillic, Latin-1, general punctuation, the kana blocks and the half- and
// full-width forms. Other code points show ImGui's missing glyph.
const ImWchar kGlyphRanges[] = {
    0x0400, 0x044F, // Cyrillic
    0x0020, 0x00FF, // Basic Latin and Latin-1
    0x2000, 0x206F, // General punctuation
    0x3000, 0x30FF, // CJK punctuation, Hiragana, Katakana
    0x31F0, 0x31FF, // Katakana phonetic extensions
    0xFF00, 0xFFEF, // Half-width and full-width forms
    0,
};

// Quicksand has Latin only; VL PGothic, merged into the same font, brings the
// rest of the ranges (Quicksand keeps every glyph it has).
const char* const kLatinFont = "Quicksand-Regular";
const char* const kMergedFont = "VL-PGothic-Regular";

ImFontConfig editorFontConfig(std::vector<unsigned char>& font, bool merged)
{
    ImFontConfig config;
    config.OversampleH = 1;
    config.OversampleV = 1;
    config.PixelSnapH = true;
    config.FontBuilderFlags = 1;
    config.MergeMode = merged;
    // The atlas takes its own copy of the bytes; ours go with the vector.
    config.FontDataOwnedByAtlas = false;
    config.FontData = font.data();
    config.FontDataSize = int(font.size());
    config.SizePixels = kFontSize;
    config.GlyphRanges = kGlyphRanges;
    return config;
}

bool usableFont(const std::vector<unsigned char>& font)
{
    return !font.empty() && font.size() <= size_t(INT_MAX);
}

// Without the font file ImGui's default font serves.
void loadEditorFont(ImGuiIO& io)
{
    std::vector<unsigned char> latin = loadResource(kLatinFont, "ttf");
    if (!usableFont(latin))
        return;
    ImFontAtlas* atlas = io.Fonts;
    // Prepared again in the same context: the editor font replaces the one
    // built before, which would otherwise stay first, with stale glyphs.
    if (!atlas->Fonts.empty()) {
        ImGuiFontDensity::ClearSources(atlas);
        atlas->Clear();
        io.FontDefault = nullptr;
    }

    // Texels per logical pixel: the framebuffer's scale (AddFont takes one that
    // is not finite and above 0 as 1).
    const float density = io.DisplayFramebufferScale.x;
    ImGuiFontDensity::AddFont(atlas, editorFontConfig(latin, false), density);
    std::vector<unsigned char> merged = loadResource(kMergedFont, "ttf");
    if (usableFont(merged))
        ImGuiFontDensity::AddFont(atlas, editorFontConfig(merged, true), density);
    const bool built = atlas->Build();
    // The atlas keeps the glyphs and the texture, no font bytes.
    ImGuiFontDensity::ClearSources(atlas);
    // A font that does not build leaves ImGui's default font to the frames.
    if (!built)
        atlas->Clear();
}

} // namespace

//-----------------------------------------------------------------------------
// [SECTION] Preparing the resources
//-----------------------------------------------------------------------------

void PhotoEngine::PrepareResources()
{
    // Once per window: the header texture exists only after a preparation
    // with a device, so without one theme and font are applied again.
    if (headerTexture)
        return;

    if (ImGui::GetCurrentContext()) {
        SetupThemes();
        loadEditorFont(ImGui::GetIO());
    }

    auto loadIcon = [this](const char* name, void*& texture) {
        std::vector<unsigned char> png = loadResource(name, "png");
        if (!png.empty())
            LoadButtonIcon(png.data(), png.size(), &texture);
    };
    loadIcon("header", headerTexture);
    loadIcon("swap", swapIconTexture);
    loadIcon("zoom", zoomIconTexture);
    loadIcon("brush", brushIconTexture);
    loadIcon("eraser", eraserIconTexture);
    loadIcon("delete", deleteIconTexture);
    loadIcon("HandOpen", handIconTextures[0]);
    loadIcon("HandClosed", handIconTextures[1]);
    const char* const faceIconNames[4] = {"face1", "face2", "face3", "noface"};
    const char* const dirtIconNames[4] = {"dirt1", "dirt2", "dirt3", "dirt3"};
    for (int i = 0; i < 4; ++i)
        loadIcon(dirtIcons ? dirtIconNames[i] : faceIconNames[i], faceSizeIconTextures[i]);
    if (liveMode) {
        loadIcon("live1", liveIconTextures[0]);
        loadIcon("live2", liveIconTextures[1]);
        loadIcon("live3", liveIconTextures[2]);
    }
    if (presetIcons) {
        loadIcon("preset", presetIconTextures[0]);
        loadIcon("band2", presetIconTextures[1]);
        loadIcon("band3", presetIconTextures[2]);
    }
}

//-----------------------------------------------------------------------------
// [SECTION] Icon textures
//-----------------------------------------------------------------------------

void PhotoEngine::LoadButtonIcon(unsigned char* data, unsigned long size, void** texture)
{
    if (!texture)
        return;
    const IconPixels icon = DecodeIconPixels(data, size);
    if (icon.width == 0)
        return;
    std::lock_guard<std::mutex> lock(predictionLock);
    if (metalDevice)
        Metal_CreateTextureFromBytes(metalDevice, texture, icon.rgba.data(), int(icon.width), int(icon.height));
}
