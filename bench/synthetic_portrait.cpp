/*
 * Builds synthetic portraits whose pixel regions, added blotches and skin shading are known, and
 * measures what a retouch did to them. makePortrait places the figure with layoutFor and paints
 * each pixel's region and colour in one pass. It then adds blotchField's spots, taken over the
 * painted skin, and grain's fine noise to all three channels, clamping to 0..1. skinFromColour
 * finds skin from the colours alone. removedShare compares luminance before and after a retouch
 * with the stored blotch through slope. resampled scales an interleaved RGB photo to another size.
 */
#include "bench/synthetic_portrait.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace synthetic {

namespace {

// A colour with each channel in 0..1, the range makePortrait clamps the finished photo to.
struct Rgb {
    float r, g, b;
};

// makePortrait picks from these palettes by seed: skin by seed % 3, hair by (seed / 3) % 3,
// clothes by seed % 4 and background by (seed + 1) % 3.
constexpr Rgb kSkinTones[] = {{0.86f, 0.68f, 0.58f}, {0.76f, 0.56f, 0.44f}, {0.62f, 0.43f, 0.32f}};
// Hair stays darker than any lit skin, as in most portraits.
constexpr Rgb kHair[] = {{0.22f, 0.15f, 0.11f}, {0.10f, 0.09f, 0.09f}, {0.28f, 0.13f, 0.08f}};
constexpr Rgb kClothes[] = {{0.18f, 0.26f, 0.50f}, {0.15f, 0.32f, 0.20f}, {0.45f, 0.45f, 0.47f}, {0.50f, 0.10f, 0.14f}};
constexpr Rgb kBackgrounds[] = {{0.35f, 0.42f, 0.50f}, {0.30f, 0.38f, 0.30f}, {0.55f, 0.55f, 0.60f}};
// These feature colours are fixed for every seed. Eye pixels take the sclera or the iris colour,
// teeth are painted flat, and lips are scaled by the face shading.
constexpr Rgb kSclera{0.88f, 0.86f, 0.84f}, kIris{0.30f, 0.20f, 0.12f}, kLips{0.70f, 0.32f, 0.33f},
    kTeeth{0.90f, 0.88f, 0.82f};

// This Gaussian is unnormalised, so its peak is 1 at the origin. For example, u = su and v = 0
// give exp(-0.5) ≈ 0.61.
float gauss2(float u, float v, float su, float sv) { return std::exp(-0.5f * (u * u / (su * su) + v * v / (sv * sv))); }

// Points strictly inside the axis-aligned ellipse centred at 0 pass; points on the boundary count
// as outside.
bool inEllipse(float u, float v, float a, float b) { return (u * u) / (a * a) + (v * v) / (b * b) < 1.0f; }

// Where the person stands, in pixels: the face ellipse's centre and half
// axes, the neck, and the clothed body.
struct Layout {
    // These are the face centre and its horizontal (a) and vertical (b) half axes, in pixels.
    // makePortrait divides offsets by a and b to get u and v.
    float cx, cy, a, b;
    float neckHalfWidth, neckBottom;
    float shoulderTop, shoulderHalfWidth, bodyBottom;
    // When set, the body stops at 95 % of the height, does not widen downwards, and has a gap
    // between the legs.
    bool legs;
};

// The class sets the face's centre and half axes, and everything below it is derived from a. For
// example, a 2000 x 3000 half-length has a = 260 and b = 350, centred at (1000, 900). That gives
// shoulderTop 900 + 350 + 78 = 1328, neckBottom 1328 + 52 = 1380 and shoulderHalfWidth 884.
Layout layoutFor(PortraitClass kind, int width, int height)
{
    const float w = float(width);
    Layout l{};
    switch (kind) {
    case PortraitClass::CloseUp:
        l = {0.5f * w, 0.54f * height, 0.30f * w, 0.40f * w, 0, 0, 0, 0, 0, false};
        break;
    case PortraitClass::HalfLength:
        l = {0.5f * w, 0.30f * height, 0.13f * w, 0.175f * w, 0, 0, 0, 0, 0, false};
        break;
    case PortraitClass::FullLength:
        l = {0.5f * w, 0.12f * height, 0.05f * w, 0.067f * w, 0, 0, 0, 0, 0, true};
        break;
    }
    // neckBottom lies 0.2 a below shoulderTop, so the neck overlaps the top of the clothes.
    // Because makePortrait paints the neck after the body, the neck's skin covers that strip.
    l.neckHalfWidth = 0.55f * l.a;
    l.shoulderTop = l.cy + l.b + 0.3f * l.a;
    l.neckBottom = l.shoulderTop + 0.2f * l.a;
    // Full-length figures get narrower shoulders (2.3 a instead of 3.4 a) and end at 95 % of the
    // height. Other bodies run off the bottom edge.
    l.shoulderHalfWidth = kind == PortraitClass::FullLength ? 2.3f * l.a : 3.4f * l.a;
    l.bodyBottom = kind == PortraitClass::FullLength ? 0.95f * height : float(height);
    return l;
}

// Large-scale shading of the face (features wider than a fifth of it):
// side light, a darker rim, eye sockets, nose and cheek highlights. u and v
// are in half axes of the face.
float faceShading(float u, float v)
{
    // The result is 1 at the centre. It brightens towards +u, darkens by r⁴ at the rim, and
    // darkens the eye sockets at u = ±0.38, v = -0.12, where makePortrait puts the eyes. It
    // brightens the nose below the centre and the cheeks at v = 0.3. At the rim point u = 1, v = 0
    // the result is about 1 + 0.08 - 0.14 ≈ 0.94.
    const float r2 = u * u + v * v;
    return 1.0f + 0.08f * u - 0.14f * r2 * r2 - 0.07f * (gauss2(u - 0.38f, v + 0.12f, 0.2f, 0.2f) +
                                                         gauss2(u + 0.38f, v + 0.12f, 0.2f, 0.2f)) +
           0.05f * gauss2(u, v - 0.1f, 0.2f, 0.35f) +
           0.04f * (gauss2(u - 0.45f, v - 0.3f, 0.25f, 0.25f) + gauss2(u + 0.45f, v - 0.3f, 0.25f, 0.25f));
}

class Random {
public:
    explicit Random(unsigned seed) : engine_(seed) {}
    // engine_() >> 8 keeps the top 24 bits of a 32-bit draw, so the fraction lies in [0, 1 -
    // 2^-24] before it is scaled to low..high.
    float uniform(float low, float high) { return low + (high - low) * float(engine_() >> 8) / float(1 << 24); }

private:
    std::mt19937 engine_;
};

// This is a horizontal [1 2 1] / 4 filter. At a row end, (x > 0) or (x + 1 < width) is 0, so the
// pixel itself stands in for the missing neighbour and the weights still sum to 1.
std::vector<float> blurRows121(const std::vector<float>& in, int width, int height)
{
    std::vector<float> out(in.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int64_t i = int64_t(y) * width + x;
            const float left = in[size_t(i - (x > 0))], right = in[size_t(i + (x + 1 < width))];
            out[size_t(i)] = 0.25f * left + 0.5f * in[size_t(i)] + 0.25f * right;
        }
    return out;
}

// A width x height image becomes height x width, which lets the row filter run along columns.
std::vector<float> transposed(const std::vector<float>& in, int width, int height)
{
    std::vector<float> out(in.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[size_t(int64_t(x) * height + y)] = in[size_t(int64_t(y) * width + x)];
    return out;
}

// Luminance grain of standard deviation 1: white noise under a 3 x 3
// binomial, so its energy lies under about 3 pixels.
std::vector<float> grain(int width, int height, unsigned seed)
{
    std::vector<float> noise(size_t(width) * height);
    // This engine seed differs from blotchField's (seed * 104729 + 3), so grain and blotches draw
    // from differently seeded engines for the same spec seed.
    std::mt19937 engine(seed * 7919u + 17u);
    for (float& n : noise)
        n = float(engine() >> 8) / float(1 << 24) * 2.0f - 1.0f;
    // The steps are: blur the rows, transpose, blur the former columns as rows, then transpose
    // back, which gives the separable 3 x 3 binomial. The transposed image is height wide, hence
    // the swapped arguments.
    noise = transposed(blurRows121(transposed(blurRows121(noise, width, height), width, height), height, width),
                       height, width);
    // Uniform noise of variance 1/3 keeps 0.375^2 of it under the binomial.
    const float unit = 1.0f / (std::sqrt(1.0f / 3.0f) * 0.375f);
    // unit = 1 / (0.577 × 0.375) ≈ 4.62. Here 0.375 is 1/16 + 4/16 + 1/16, the squared 1-D
    // weights. Border pixels, whose filter folds onto themselves, keep a somewhat larger
    // deviation.
    for (float& n : noise)
        n *= unit;
    return noise;
}

} // namespace

// The function finds the mask's bounding box and scatters spots uniformly inside it. Each spot
// adds only to mask pixels, and the field is then standardised over the mask.
std::vector<float> blotchField(const std::vector<uint8_t>& mask, int width, int height, float sigma, float levels,
                               unsigned seed)
{
    const int64_t n = int64_t(width) * height;
    std::vector<float> blotch(static_cast<size_t>(n), 0.0f);
    // The box starts inverted so that any mask pixel shrinks x0 and y0 and grows x1 and y1. An
    // empty mask leaves x1 <= x0.
    int x0 = width, x1 = 0, y0 = height, y1 = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (mask[size_t(int64_t(y) * width + x)]) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x + 1);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y + 1);
            }
    // An empty mask, or no level, returns all zeros. This also keeps `inside` non-zero in the
    // division below.
    if (x1 <= x0 || levels <= 0.0f)
        return blotch;
    Random random(seed * 104729u + 3u);
    // Clamping sigma to at least 1 keeps the spot count below finite when sigma is 0 or tiny.
    sigma = std::max(sigma, 1.0f);
    // The density is about 0.6 spots per sigma² of box. For example, a 600 x 800 box with sigma 12
    // gives 480000 / 144 × 0.6 = 2000 spots. A small box can give 0 spots.
    const int count = int(float(x1 - x0) * float(y1 - y0) / (sigma * sigma) * 0.6f);
    for (int s = 0; s < count; ++s) {
        const float sx = random.uniform(float(x0), float(x1)), sy = random.uniform(float(y0), float(y1));
        // Each spot's size varies from 0.6 to 1.4 sigma, and its amplitude has either sign.
        const float ss = sigma * random.uniform(0.6f, 1.4f), amplitude = random.uniform(-1.0f, 1.0f);
        // At a reach of 3 sigma the Gaussian has fallen to exp(-4.5) ≈ 0.011. The window is also
        // clipped to the image.
        const int reach = int(3.0f * ss) + 1;
        for (int y = std::max(0, int(sy) - reach); y < std::min(height, int(sy) + reach); ++y)
            for (int x = std::max(0, int(sx) - reach); x < std::min(width, int(sx) + reach); ++x) {
                const int64_t i = int64_t(y) * width + x;
                // Only mask pixels accumulate, so a spot straddling the mask's edge is cut off
                // there.
                if (mask[size_t(i)])
                    blotch[size_t(i)] += amplitude * gauss2(x - sx, y - sy, ss, ss);
            }
    }
    double sum = 0, squares = 0;
    int64_t inside = 0;
    for (int64_t i = 0; i < n; ++i)
        if (mask[size_t(i)]) {
            sum += blotch[size_t(i)];
            squares += double(blotch[size_t(i)]) * blotch[size_t(i)];
            ++inside;
        }
    const double mean = sum / double(inside);
    // The 1e-12 floor keeps the division finite when the field is flat, for instance with no
    // spots. In that case every value is 0 and stays 0 after scaling.
    const double deviation = std::sqrt(std::max(squares / double(inside) - mean * mean, 1e-12));
    // The scale brings the deviation to levels / 255 in 0..1 units, so levels 5 gives 0.0196.
    // Subtracting the mean below makes the mean over the mask 0.
    const float scale = float(levels / 255.0 / deviation);
    for (int64_t i = 0; i < n; ++i)
        blotch[size_t(i)] = mask[size_t(i)] ? float(blotch[size_t(i)] - mean) * scale : 0.0f;
    return blotch;
}

const char* regionName(Region region)
{
    static const char* names[] = {"background", "clothes", "hair", "skin", "eyes", "brows", "lips", "teeth"};
    // The names follow the enum's order. RegionCount and larger values give "?".
    return region < RegionCount ? names[region] : "?";
}

Portrait makePortrait(const PortraitSpec& spec)
{
    Portrait p;
    p.height = spec.longSide;
    // The width is two thirds of the long side, truncated: 3000 gives 2000, and 100 gives 66.
    p.width = spec.longSide * 2 / 3;
    const int w = p.width, h = p.height;
    const int64_t n = int64_t(w) * h;
    const Layout l = layoutFor(spec.kind, w, h);
    // faceWidth is the face's horizontal diameter; it sets the blotch size below.
    p.faceWidth = 2.0f * l.a;
    const Rgb tone = kSkinTones[spec.seed % 3], hair = kHair[(spec.seed / 3) % 3],
              clothes = kClothes[spec.seed % 4], backdrop = kBackgrounds[(spec.seed + 1) % 3];
    // These are the same weights as luminance(), so `shading` holds the luminance of the shaded
    // skin tone.
    const float toneY = 0.299f * tone.r + 0.587f * tone.g + 0.114f * tone.b;

    p.rgb.assign(size_t(n) * 3, 0.0f);
    p.region.assign(static_cast<size_t>(n), Background);
    p.shading.assign(static_cast<size_t>(n), 0.0f);
    // Each test below overwrites the region set by the ones before it. The order is background,
    // body, neck, hair around the face, then the face with its hairline, eyes, brows, mouth and
    // teeth.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int64_t i = int64_t(y) * w + x;
            const float u = (x - l.cx) / l.a, v = (y - l.cy) / l.b;
            const float du = x - l.cx; // pixels from the body's axis
            Region region = Background;
            Rgb c = {backdrop.r * (0.9f + 0.15f * y / h), backdrop.g * (0.9f + 0.1f * std::sin(x * 6.0f / w)),
                     backdrop.b * (0.95f + 0.1f * std::cos(y * 5.0f / h))};
            float shade = 1.0f;
            // Unless `legs` is set, the body widens by 0.6 pixels on each side for every row below
            // the shoulders.
            const bool body = y >= l.shoulderTop && y < l.bodyBottom &&
                              std::fabs(du) < l.shoulderHalfWidth + (l.legs ? 0.0f : 0.6f * (y - l.shoulderTop));
            // The leg gap starts below 60 % of the height and is 0.5 a wide, centred on the body's
            // axis.
            const bool legGap = l.legs && y > 0.6f * h && std::fabs(du) < 0.25f * l.a;
            if (body && !legGap) {
                region = Clothes;
                const float fold = 0.9f + 0.1f * std::sin(du * 9.0f / l.a + y * 3.0f / l.a);
                c = {clothes.r * fold, clothes.g * fold, clothes.b * fold};
            }
            if (y > l.cy && y < l.neckBottom && std::fabs(du) < l.neckHalfWidth && !inEllipse(u, v, 1.0f, 1.0f)) {
                // The neck, in the jaw's shadow, whose soft edge (4 % of
                // the face's width) starts at the face's own rim shading.
                region = Skin;
                // jaw is the lower edge of the face ellipse at this column. t rises from 0 to 1
                // over the 0.08 a below it. Right under the jaw on the axis, shade is 0.78 + 0.08
                // = 0.86.
                const float jaw = l.cy + l.b * std::sqrt(std::max(0.0f, 1.0f - u * u));
                const float t = std::clamp((y - jaw) / (0.08f * l.a), 0.0f, 1.0f);
                shade = 0.78f + 0.06f * du / l.neckHalfWidth + 0.08f * (1.0f - t) * (1.0f - t);
            }
            // The hair is a larger ellipse raised by 0.15 b around the face. It is kept only above
            // v = 0.35, so it does not reach the jaw.
            if (inEllipse(u, v + 0.15f, 1.18f, 1.12f) && !inEllipse(u, v, 1.0f, 1.0f) && v < 0.35f)
                region = Hair;
            if (inEllipse(u, v, 1.0f, 1.0f)) {
                // Inside the face, pixels above the curved hairline are hair. The line is at v =
                // -0.72 on the axis and -0.60 at u = ±1.
                region = v < -0.72f + 0.12f * u * u ? Hair : Skin;
                shade = faceShading(u, v);
                for (const float side : {-1.0f, 1.0f}) {
                    const float eu = u - side * 0.38f, ev = v + 0.12f;
                    // The eyes are ellipses with half axes 0.17 a by 0.07 b, centred at u = ±0.38,
                    // v = -0.12. The brows are 0.2 a by 0.035 b, centred at v = -0.3.
                    if (inEllipse(eu, ev * l.b / l.a, 0.17f, 0.07f * l.b / l.a))
                        region = Eye;
                    if (inEllipse(eu, (v + 0.3f) * l.b / l.a, 0.2f, 0.035f * l.b / l.a))
                        region = Brow;
                }
                if (inEllipse(u, v - 0.52f, 0.28f, 0.085f))
                    region = std::fabs(u) < 0.18f && std::fabs(v - 0.52f) < 0.022f ? Teeth : Lips;
            }
            switch (region) {
            case Skin:
                c = {tone.r * shade, tone.g * shade, tone.b * shade};
                // Only skin pixels, the neck included, record shading. Every other region keeps 0.
                p.shading[size_t(i)] = toneY * shade;
                break;
            case Hair: {
                const float strand = 0.85f + 0.15f * std::sin(x * 40.0f / l.a + 3.0f * std::sin(y * 4.0f / l.a));
                c = {hair.r * strand, hair.g * strand, hair.b * strand};
                break;
            }
            case Brow:
                c = hair;
                break;
            case Eye: {
                const float side = u < 0 ? -1.0f : 1.0f;
                // The iris offset is measured in pixels (times a and b), so the iris is round,
                // with a radius of 0.065 a, even though the face is not.
                const float iu = (u - side * 0.38f) * l.a, iv = (v + 0.12f) * l.b;
                const float irisRadius = 0.065f * l.a;
                c = iu * iu + iv * iv < irisRadius * irisRadius ? kIris : kSclera;
                break;
            }
            case Lips:
                // Lips darken with the face shading like skin, but they record no shading.
                c = {kLips.r * shade, kLips.g * shade, kLips.b * shade};
                break;
            case Teeth:
                c = kTeeth;
                break;
            default:
                break;
            }
            p.region[size_t(i)] = region;
            p.rgb[size_t(i) * 3] = c.r;
            p.rgb[size_t(i) * 3 + 1] = c.g;
            p.rgb[size_t(i) * 3 + 2] = c.b;
        }

    if (spec.blotchLevels > 0.0f) {
        std::vector<uint8_t> skin(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i)
            skin[size_t(i)] = p.region[size_t(i)] == Skin;
        // The skin mask is taken after painting, so eyes, brows, lips and hair inside the face are
        // excluded. For the 2000-wide half-length, sigma is 0.02 × 520 = 10.4 pixels.
        p.blotch = blotchField(skin, w, h, spec.blotchScale * p.faceWidth, spec.blotchLevels, spec.seed);
    } else {
        p.blotch.assign(size_t(n), 0.0f);
    }

    const std::vector<float> fine = grain(w, h, spec.seed);
    const float grainScale = spec.grainLevels / 255.0f;
    for (int64_t i = 0; i < n; ++i) {
        // The same value is added to R, G and B. The luminance weights sum to 1, so before
        // clamping the luminance changes by exactly `add`. Clamping at 0 or 1 cuts that change.
        const float add = p.blotch[size_t(i)] + grainScale * fine[size_t(i)];
        for (int c = 0; c < 3; ++c)
            p.rgb[size_t(i) * 3 + c] = std::clamp(p.rgb[size_t(i) * 3 + c] + add, 0.0f, 1.0f);
    }
    return p;
}

std::vector<float> luminance(const float* rgb, int64_t pixels)
{
    std::vector<float> y(static_cast<size_t>(pixels));
    for (int64_t i = 0; i < pixels; ++i)
        y[size_t(i)] = 0.299f * rgb[i * 3] + 0.587f * rgb[i * 3 + 1] + 0.114f * rgb[i * 3 + 2];
    return y;
}

std::vector<uint8_t> skinFromColour(const float* rgb, int width, int height, int erode)
{
    // 5 x 5 means by running sums along rows, then columns.
    const int64_t n = int64_t(width) * height;
    std::vector<float> rows(size_t(n) * 3), means(size_t(n) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                float sum = 0;
                for (int d = -2; d <= 2; ++d)
                    sum += rgb[(int64_t(y) * width + std::clamp(x + d, 0, width - 1)) * 3 + c];
                rows[size_t((int64_t(y) * width + x) * 3 + c)] = sum / 5.0f;
            }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                float sum = 0;
                for (int d = -2; d <= 2; ++d)
                    sum += rows[size_t((int64_t(std::clamp(y + d, 0, height - 1)) * width + x) * 3 + c)];
                means[size_t((int64_t(y) * width + x) * 3 + c)] = sum / 5.0f;
            }
    std::vector<uint8_t> skin(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        const float r = means[size_t(i) * 3], g = means[size_t(i) * 3 + 1], b = means[size_t(i) * 3 + 2];
        const float y = 0.299f * r + 0.587f * g + 0.114f * b;
        // For example, skin mean (0.86, 0.68, 0.58) gives r - b 0.28, r - g 0.18, r - 2g + b 0.08
        // and y ≈ 0.72, so it passes. Backgrounds with g > r fail at once.
        skin[size_t(i)] = r > g && g > b && r - b > 0.08f && r - b < 0.45f && r - g > 0.04f && r - g < 0.26f &&
                          r - 2 * g + b > -0.04f && y > 0.2f && y < 0.92f;
    }
    // Erosion: a pixel stays skin when every pixel within `erode` along its
    // row and its column is skin.
    std::vector<uint8_t> eroded(skin);
    // Horizontal then vertical erosion amounts to a (2 erode + 1)² square. Pixels within `erode`
    // of the image border are cleared, because outside counts as not skin.
    for (int pass = 0; pass < 2 && erode > 0; ++pass) {
        // The pass reads an unchanged copy, so pixels it has already cleared do not spread further
        // within the same pass.
        std::vector<uint8_t> source(eroded);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                bool all = true;
                for (int d = -erode; d <= erode && all; ++d) {
                    const int sx = pass == 0 ? x + d : x, sy = pass == 0 ? y : y + d;
                    all = sx >= 0 && sy >= 0 && sx < width && sy < height && source[size_t(int64_t(sy) * width + sx)];
                }
                eroded[size_t(int64_t(y) * width + x)] = all;
            }
    }
    return eroded;
}

// The slope is an ordinary least-squares fit from sums in double. It is 0 with fewer than 2 masked
// pixels or when x is constant. For example, y = 0.8 x over any mask gives 0.8.
double slope(const std::vector<float>& y, const std::vector<float>& x, const std::vector<uint8_t>& mask)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int64_t count = 0;
    for (size_t i = 0; i < mask.size(); ++i)
        if (mask[i]) {
            sx += x[i];
            sy += y[i];
            sxx += double(x[i]) * x[i];
            sxy += double(x[i]) * y[i];
            ++count;
        }
    if (count < 2)
        return 0.0;
    // This is count times the variance of x, and the numerator carries the same factor, so the
    // ratio is unaffected.
    const double varianceX = sxx - sx * sx / double(count);
    return varianceX > 0 ? (sxy - sx * sy / double(count)) / varianceX : 0.0;
}

double removedShare(const float* before, const float* after, const std::vector<float>& blotch,
                    const std::vector<uint8_t>& mask)
{
    // Both images and the blotch must hold at least mask.size() pixels.
    const int64_t n = int64_t(mask.size());
    const std::vector<float> yBefore = luminance(before, n), yAfter = luminance(after, n);
    std::vector<float> correction(static_cast<size_t>(n)), negated(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        correction[size_t(i)] = yAfter[size_t(i)] - yBefore[size_t(i)];
        negated[size_t(i)] = -blotch[size_t(i)];
    }
    // A retouch that undoes the blotch exactly gives a correction equal to -blotch and a share of
    // 1. An untouched photo gives 0.
    return slope(correction, negated, mask);
}

std::vector<float> resampled(const float* rgb, int width, int height, int toWidth, int toHeight)
{
    std::vector<float> out(size_t(toWidth) * toHeight * 3);
    // These are source pixels per output pixel. Box means are used only when both axes shrink or
    // stay equal; any enlargement switches to bilinear.
    const float sx = float(width) / toWidth, sy = float(height) / toHeight;
    for (int y = 0; y < toHeight; ++y)
        for (int x = 0; x < toWidth; ++x) {
            float* o = &out[(size_t(y) * toWidth + x) * 3];
            if (sx >= 1.0f && sy >= 1.0f) { // box mean over the source cell
                // For example, 3000 → 1000 gives sx = 3, so output x = 0 averages source columns
                // 0..2. The max keeps at least one column when the ratio rounds to an empty cell.
                const int x0 = int(x * sx), x1 = std::max(x0 + 1, int((x + 1) * sx));
                const int y0 = int(y * sy), y1 = std::max(y0 + 1, int((y + 1) * sy));
                double sum[3] = {0, 0, 0};
                for (int yy = y0; yy < std::min(y1, height); ++yy)
                    for (int xx = x0; xx < std::min(x1, width); ++xx)
                        for (int c = 0; c < 3; ++c)
                            sum[c] += rgb[(int64_t(yy) * width + xx) * 3 + c];
                // The count uses the cell clipped to the image, matching the sums.
                const double count = double(std::min(x1, width) - x0) * (std::min(y1, height) - y0);
                for (int c = 0; c < 3; ++c)
                    o[c] = float(sum[c] / count);
            } else { // bilinear between source pixel centres
                // Pixel centres are aligned. For 1000 → 2000, sx = 0.5, so output x = 0 maps to
                // -0.25, which is clamped to source column 0.
                const float fx = std::clamp((x + 0.5f) * sx - 0.5f, 0.0f, float(width - 1));
                const float fy = std::clamp((y + 0.5f) * sy - 0.5f, 0.0f, float(height - 1));
                const int x0 = int(fx), y0 = int(fy), x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
                const float ax = fx - x0, ay = fy - y0;
                for (int c = 0; c < 3; ++c) {
                    auto at = [&](int xx, int yy) { return rgb[(int64_t(yy) * width + xx) * 3 + c]; };
                    o[c] = (1 - ay) * ((1 - ax) * at(x0, y0) + ax * at(x1, y0)) + ay * ((1 - ax) * at(x0, y1) + ax * at(x1, y1));
                }
            }
        }
    return out;
}

} // namespace synthetic
