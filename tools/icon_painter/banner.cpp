/*
 * Paints the banner onto a canvas at scale 1, so drawing units are pixels. Each layer is laid over
 * the one before, in order: a graded ground, a circular badge holding a portrait silhouette, an
 * accent rim, a four-pointed glint, then two lines of text with an accent rule between them. The
 * text is set glyph by glyph with stb_truetype and blended through Canvas::blendMask. The font is
 * parsed before anything is painted, and if it cannot be read no canvas is returned.
 */
#include "tools/icon_painter/banner.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace icon_painter {
namespace {

// The one accent colour, shared by the badge rim, the glint and the rule under the name.
const Colour kAccent{0.87f, 0.67f, 0.52f, 1.0f};

Colour grey(float level, float alpha = 1.0f)
{
    return {level, level, level, alpha};
}

float mix(float a, float b, float t)
{
    // t is clamped, so a gradient holds its end values past its span: mix(a, b, 1.5) is b.
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}

// Sets ASCII `text` with its left end at x and its baseline at y.
void drawText(Canvas& canvas, const stbtt_fontinfo& font, const std::string& text, float pixelHeight, float x,
    float baseline, Colour colour)
{
    const float scale = stbtt_ScaleForPixelHeight(&font, pixelHeight);
    float pen = x;
    for (size_t i = 0; i < text.size(); ++i) {
        const int codepoint = static_cast<unsigned char>(text[i]);
        // The glyph is rasterised at the pen's fractional offset and placed at floor(pen). A pen
        // at 200.4 gives shift 0.4 and pixel column 200, so spacing keeps its fractions.
        const float shift = pen - std::floor(pen);
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // The box is relative to the pen and the baseline, with y0 negative above the baseline.
        stbtt_GetCodepointBitmapBoxSubpixel(&font, codepoint, scale, scale, shift, 0.0f, &x0, &y0, &x1, &y1);
        const int width = x1 - x0, height = y1 - y0;
        // A space has an empty box: it draws nothing but still advances the pen.
        if (width > 0 && height > 0) {
            std::vector<uint8_t> mask(size_t(width) * size_t(height));
            stbtt_MakeCodepointBitmapSubpixel(
                &font, mask.data(), width, height, width, scale, scale, shift, 0.0f, codepoint);
            canvas.blendMask(mask, width, int(std::floor(pen)) + x0, int(std::lround(baseline)) + y0, colour);
        }
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&font, codepoint, &advance, &bearing);
        // The advance and kerning are in font units, scaled to pixels. Kerning is looked up with
        // the next character only when there is one.
        pen += float(advance) * scale;
        if (i + 1 < text.size())
            pen += scale * float(stbtt_GetCodepointKernAdvance(&font, codepoint, static_cast<unsigned char>(text[i + 1])));
    }
}

} // namespace

std::optional<Canvas> PaintBanner(const std::vector<unsigned char>& font)
{
    stbtt_fontinfo fontInfo{};
    // An empty vector gives offset -1 without reading the data. Only the first font in the file is
    // used.
    const int offset = font.empty() ? -1 : stbtt_GetFontOffsetForIndex(font.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&fontInfo, font.data(), offset))
        return std::nullopt;

    Canvas canvas(kBannerWidth, kBannerHeight, 1.0f);
    const float w = float(kBannerWidth), h = float(kBannerHeight);

    // Ground: dark grey, lighter towards the badge on the left.
    canvas.fill(RoundedBox({w / 2, h / 2}, w / 2, h / 2, 0.0f), [&](Point p) {
        // t weighs x three parts to y's one, so the ground darkens from 0.20 towards 0.085 mostly
        // from left to right. The glow is a Gaussian of spread 150 around (96, 92), behind the
        // badge. At its centre it adds 0.05 red, 0.035 green and 0.025 blue, a warm tint.
        const float t = p.x / w * 0.75f + p.y / h * 0.25f;
        const float glow = std::exp(-((p.x - 96) * (p.x - 96) + (p.y - 92) * (p.y - 92)) / (2.0f * 150.0f * 150.0f));
        return Colour{mix(0.20f, 0.085f, t) + glow * 0.05f, mix(0.20f, 0.085f, t) + glow * 0.035f,
            mix(0.20f, 0.085f, t) + glow * 0.025f, 1.0f};
    });

    // Badge with a portrait in it.
    const Point centre{96.0f, 92.5f};
    const Shape badge = Circle(centre, 64.0f);
    // The badge spans y 28.5 to 156.5, so t runs from about 0 at its top to 1 at its bottom:
    // lighter above, darker below.
    canvas.fill(badge, [&](Point p) { return grey(mix(0.32f, 0.17f, (p.y - 28.0f) / 128.0f)); });
    // Head, neck and shoulders are clipped to radius 61, inside the badge's 64, so the shoulders
    // end before the rim.
    const Shape portrait = Intersect(Unite({
                                         Circle({centre.x, centre.y - 16.0f}, 23.0f),
                                         RoundedBox({centre.x, centre.y + 10.0f}, 8.0f, 10.0f, 3.0f),
                                         RoundedBox({centre.x, centre.y + 50.0f}, 46.0f, 30.0f, 28.0f),
                                     }),
        Circle(centre, 61.0f));
    canvas.fill(portrait, [&](Point p) { return grey(mix(0.90f, 0.70f, (p.y - 45.0f) / 110.0f)); });
    // The rim is painted after the portrait so it covers the portrait's edge.
    canvas.fill(Outline(badge, 3.0f), kAccent);

    // A glint beside the head: the retouch.
    const Point glint{centre.x + 38.0f, centre.y - 42.0f};
    // The corners alternate between tips 13 units out and inner points about 4 units out, making a
    // four-pointed star.
    canvas.fill(Polygon({{glint.x, glint.y - 13.0f}, {glint.x + 3.0f, glint.y - 3.0f}, {glint.x + 13.0f, glint.y},
                    {glint.x + 3.0f, glint.y + 3.0f}, {glint.x, glint.y + 13.0f}, {glint.x - 3.0f, glint.y + 3.0f},
                    {glint.x - 13.0f, glint.y}, {glint.x - 3.0f, glint.y - 3.0f}}),
        kAccent);

    // The name's baseline sits at y 98 and the tagline's at 152, with the accent rule at 118
    // between them.
    drawText(canvas, fontInfo, "Corvalle Mirevo", 64.0f, 196.0f, 98.0f, grey(0.94f));
    canvas.fill(Stroke({199.0f, 118.0f}, {262.0f, 118.0f}, 3.0f), kAccent);
    drawText(canvas, fontInfo, "Portrait retouching", 27.0f, 198.0f, 152.0f, grey(0.66f));
    return canvas;
}

} // namespace icon_painter
