/*
 * Plain CPU versions of the library's kernels, which the kernel tests compare against device
 * output. Images are interleaved arrays where channel c of pixel (x, y) sits at (x + y * width) *
 * channels + c. Sums are accumulated in double before the bias and the activation are applied. The
 * convolutions share cutTaps, which trims filter taps to the image. The blurs, medians, colour
 * transforms, mixing and group normalisation each work directly on these arrays.
 */
#include "tests/NNInference/kernel_references.h"

#include <algorithm>
#include <cmath>

namespace kernel_reference {

float elu(float x)
{
    return x >= 0 ? x : std::exp(x) - 1.0f;
}

float relu(float x)
{
    return x >= 0 ? x : 0.0f;
}

// Negative inputs are scaled by 0.1, or by 0.3 in leakyRelu3; zero takes the non-negative branch
// and is returned unchanged.
float leakyRelu1(float x)
{
    return x >= 0 ? x : x * 0.1f;
}

float leakyRelu3(float x)
{
    return x >= 0 ? x : x * 0.3f;
}

float sigmoid(float x)
{
    return 1.0f / (1.0f + std::exp(-x));
}

// Inputs of 1 or more give 1, negatives give 0, and values in between pass through.
float clip(float x)
{
    return x >= 1 ? 1.0f : (x >= 0 ? x : 0.0f);
}

float invert(float x)
{
    return 1.0f - x;
}

// The names are compared with the activation name a layer carries, for example "activationRelu".
// clip and invert are not in this table, so activationNamed() cannot return them.
const Activation activations[6] = {
    {"activationLinear", [](float x) { return x; }},
    {"activationRelu", relu},
    {"activationElu", elu},
    {"activationLeakyRelu1", leakyRelu1},
    {"activationLeakyRelu3", leakyRelu3},
    {"activationSigmoid", sigmoid},
};

// Linear search by exact name. A name that matches no entry falls back to the first entry, the
// linear activation.
const Activation& activationNamed(const std::string& name)
{
    for (const Activation& activation : activations)
        if (name == activation.name)
            return activation;
    return activations[0];
}

namespace {

// Tap range of one axis for source coordinate s, cut to the image the way
// the layer rules cut it.
struct TapRange {
    int first;
    int last;
};

// Starts from the taps -(filter/2) through (filter-1)/2, then trims each end so that every tap
// lands inside 0..size-1. For filter 5, dilation 1 and size 4: s = 1 gives first = -1, and s = 3
// gives last = (4-3-1)/1 = 0. A filter of 4 starts at -2..1, with one more tap on the negative
// side.
TapRange cutTaps(int s, int size, int filter, int dilation)
{
    TapRange r{-(filter / 2), (filter - 1) / 2};
    if (s + r.first * dilation < 0)
        r.first = -s / dilation;
    if (s + r.last * dilation >= size)
        r.last = (size - s - 1) / dilation;
    return r;
}

// Depth-wise sums of pixel (x, y) of the output, taps cut without dilation.
std::vector<double> depthwiseSums(const ConvGeometry& g, const std::vector<float>& in, const std::vector<float>& w,
                                  int x, int y, int channels)
{
    // The source centre is the output pixel times the stride, plus the geometry's origin.
    const int sx = x * g.stride + g.origin();
    const int sy = y * g.stride + g.origin();
    const TapRange rx = cutTaps(sx, g.sourceWidth, g.filterWidth, 1);
    const TapRange ry = cutTaps(sy, g.sourceHeight, g.filterHeight, 1);
    // One sum per channel, with weights laid out as (tap, channel), so each channel is filtered
    // only by its own taps.
    std::vector<double> sums(size_t(channels), 0.0);
    for (int ch = 0; ch < channels; ch++)
        for (int dy = ry.first; dy <= ry.last; dy++)
            for (int dx = rx.first; dx <= rx.last; dx++)
                sums[size_t(ch)] += double(in[size_t(((sx + dx) + (sy + dy) * g.sourceWidth) * channels + ch)]) *
                                    w[size_t(((dx + g.filterWidth / 2) + (dy + g.filterHeight / 2) * g.filterWidth) *
                                                 channels + ch)];
    return sums;
}

float pixelAt(const std::vector<float>& image, int pitch, int channels, int x, int y, int c)
{
    // `pitch` is the row length in pixels, not in floats; the channel count multiplies the pixel
    // index.
    return image[(size_t(x) + size_t(y) * size_t(pitch)) * size_t(channels) + size_t(c)];
}

int level(float v)
{
    // Scales to 0..255, clamps, then truncates toward zero, so 0.5 gives 127 and 1.2 gives 255.
    return int(std::clamp(v * 255.0f, 0.0f, 255.0f));
}

// One pass of the IIR blur along a line of `count` values `step` apart.
void iirLine(std::vector<float>& out, const std::vector<float>& in, size_t first, size_t step, int count, float k,
             float threshold)
{
    // Each blurred value is the input weighted by k plus the running state weighted by 1-k. It is
    // then held within `threshold` of the input value, so a large jump in the input is followed at
    // once.
    auto blurStep = [&](float v, float& state) {
        float b = v * k + state * (1.0f - k);
        if (b > v + threshold)
            b = v + threshold;
        if (b < v - threshold)
            b = v - threshold;
        state = b;
        return b;
    };
    // The state starts at the line's first input value, so a constant line comes out unchanged.
    float state = in[first];
    for (int i = 0; i < count; i++)
        out[first + size_t(i) * step] = blurStep(in[first + size_t(i) * step], state);
    // The backward pass reads the forward pass's output and continues from the state the forward
    // pass ended with.
    for (int i = count - 1; i >= 0; i--)
        out[first + size_t(i) * step] = blurStep(out[first + size_t(i) * step], state);
}

} // namespace

// Weights are laid out as (output, filter row, filter column, input channel). Taps are trimmed per
// axis with the dilation, so border pixels sum fewer taps instead of reading outside the image.
std::vector<float> convolution(const ConvGeometry& g, const std::vector<float>& in, const std::vector<float>& w,
                               const std::vector<float>& bias, const Activation& activation)
{
    const int ic = g.inputChannels, oc = g.outputChannels, fw = g.filterWidth, fh = g.filterHeight;
    std::vector<float> out(size_t(g.outputWidth()) * g.outputHeight() * oc);
    for (int y = 0; y < g.outputHeight(); y++) {
        for (int x = 0; x < g.outputWidth(); x++) {
            const int sx = x * g.stride + g.origin();
            const int sy = y * g.stride + g.origin();
            const TapRange rx = cutTaps(sx, g.sourceWidth, fw, g.dilation);
            const TapRange ry = cutTaps(sy, g.sourceHeight, fh, g.dilation);
            for (int o = 0; o < oc; o++) {
                double sum = 0;
                for (int dy = ry.first; dy <= ry.last; dy++)
                    for (int dx = rx.first; dx <= rx.last; dx++)
                        for (int i = 0; i < ic; i++)
                            sum += double(in[size_t(((sx + dx * g.dilation) + (sy + dy * g.dilation) * g.sourceWidth) *
                                                        ic + i)]) *
                                   w[size_t(((o * fh + dy + fh / 2) * fw + dx + fw / 2) * ic + i)];
                out[size_t((x + y * g.outputWidth()) * oc + o)] = activation.apply(float(sum + bias[size_t(o)]));
            }
        }
    }
    return out;
}

// A 1 x 1 filter read at (x * stride, y * stride) without the geometry's origin, with weights laid
// out as (output, input).
std::vector<float> pointwiseConvolution(const ConvGeometry& g, const std::vector<float>& in,
                                        const std::vector<float>& w, const std::vector<float>& bias,
                                        const Activation& activation)
{
    const int ic = g.inputChannels, oc = g.outputChannels;
    std::vector<float> out(size_t(g.outputWidth()) * g.outputHeight() * oc);
    for (int y = 0; y < g.outputHeight(); y++)
        for (int x = 0; x < g.outputWidth(); x++)
            for (int o = 0; o < oc; o++) {
                double sum = 0;
                for (int i = 0; i < ic; i++)
                    sum += double(in[size_t((x * g.stride + y * g.stride * g.sourceWidth) * ic + i)]) *
                           w[size_t(o * ic + i)];
                out[size_t((x + y * g.outputWidth()) * oc + o)] = activation.apply(float(sum + bias[size_t(o)]));
            }
    return out;
}

// The channel count is taken from outputChannels, and input and output have the same channel
// count.
std::vector<float> depthwiseConvolution(const ConvGeometry& g, const std::vector<float>& in,
                                        const std::vector<float>& w, const std::vector<float>& bias,
                                        const Activation& activation)
{
    const int ch = g.outputChannels;
    std::vector<float> out(size_t(g.outputWidth()) * g.outputHeight() * ch);
    for (int y = 0; y < g.outputHeight(); y++)
        for (int x = 0; x < g.outputWidth(); x++) {
            const std::vector<double> sums = depthwiseSums(g, in, w, x, y, ch);
            for (int c = 0; c < ch; c++)
                out[size_t((x + y * g.outputWidth()) * ch + c)] =
                    activation.apply(float(sums[size_t(c)] + bias[size_t(c)]));
        }
    return out;
}

// The depth-wise sums run over the input channels without a bias. The pointwise weights (output,
// input) then mix them, and the bias is added once per output.
std::vector<float> separableConvolution(const ConvGeometry& g, const std::vector<float>& in,
                                        const std::vector<float>& depthwise, const std::vector<float>& pointwise,
                                        const std::vector<float>& bias, const Activation& activation)
{
    const int ic = g.inputChannels, oc = g.outputChannels;
    std::vector<float> out(size_t(g.outputWidth()) * g.outputHeight() * oc);
    for (int y = 0; y < g.outputHeight(); y++)
        for (int x = 0; x < g.outputWidth(); x++) {
            const std::vector<double> sums = depthwiseSums(g, in, depthwise, x, y, ic);
            for (int o = 0; o < oc; o++) {
                double sum = 0;
                for (int i = 0; i < ic; i++)
                    sum += sums[size_t(i)] * pointwise[size_t(o * ic + i)];
                out[size_t((x + y * g.outputWidth()) * oc + o)] = activation.apply(float(sum + bias[size_t(o)]));
            }
        }
    return out;
}

// Weights are stored input-major: weight (input i, output j) sits at j + i * outputs. Each sum
// starts from the output's bias.
std::vector<float> dense(const std::vector<float>& in, const std::vector<float>& weights,
                         const std::vector<float>& biases, int inputs, int outputs, const Activation& activation)
{
    std::vector<float> out(static_cast<size_t>(outputs));
    for (int j = 0; j < outputs; j++) {
        double sum = biases[size_t(j)];
        for (int i = 0; i < inputs; i++)
            sum += double(in[size_t(i)]) * weights[size_t(j + i * outputs)];
        out[size_t(j)] = activation.apply(float(sum));
    }
    return out;
}

// Channel i of each pixel of `a` is combined with channel i % cb of `b`. So cb = 1 applies one
// value of b per pixel to all of a's channels, and cb = ca pairs channels one to one. Any op other
// than '+' or '-' multiplies. The pixel count comes from a alone.
std::vector<float> elementwise(char op, const std::vector<float>& a, int ca, const std::vector<float>& b, int cb)
{
    std::vector<float> out(a.size());
    const size_t pixels = a.size() / size_t(ca);
    for (size_t p = 0; p < pixels; p++)
        for (int i = 0; i < ca; i++) {
            const float x = a[p * size_t(ca) + size_t(i)];
            const float y = b[p * size_t(cb) + size_t(i % cb)];
            out[p * size_t(ca) + size_t(i)] = op == '+' ? x + y : op == '-' ? x - y : x * y;
        }
    return out;
}

std::vector<float> pooling(Pooling kind, const std::vector<float>& in, int width, int height, int channels)
{
    // The two 2 x 2 kinds halve each side, rounding down. The other kinds keep the input size.
    const bool halves = kind == Pooling::average2 || kind == Pooling::max2;
    const int ow = halves ? width / 2 : width;
    const int oh = halves ? height / 2 : height;
    const int ch = channels;
    std::vector<float> out(size_t(ow) * oh * ch);
    for (int y = 0; y < oh; y++)
        for (int x = 0; x < ow; x++)
            for (int i = 0; i < ch; i++) {
                float v = 0;
                if (halves) {
                    const float a = pixelAt(in, 2 * ow, ch, 2 * x, 2 * y, i);
                    const float b = pixelAt(in, 2 * ow, ch, 2 * x + 1, 2 * y, i);
                    const float e = pixelAt(in, 2 * ow, ch, 2 * x, 2 * y + 1, i);
                    const float f = pixelAt(in, 2 * ow, ch, 2 * x + 1, 2 * y + 1, i);
                    v = kind == Pooling::max2 ? std::max({a, b, e, f}) : 0.25f * (a + b + e + f);
                } else if (kind == Pooling::averageStride1) {
                    // A 2 x 2 average taken forward from (x, y), with the right and bottom
                    // neighbours held at the last column and row.
                    const int x1 = std::min(x + 1, width - 1), y1 = std::min(y + 1, height - 1);
                    v = 0.25f * (pixelAt(in, ow, ch, x, y, i) + pixelAt(in, ow, ch, x1, y, i) +
                                 pixelAt(in, ow, ch, x, y1, i) + pixelAt(in, ow, ch, x1, y1, i));
                } else {
                    // A 3 x 3 box with border pixels repeated; 0.11111111 is the float closest to
                    // 1/9.
                    for (int dy = -1; dy <= 1; dy++)
                        for (int dx = -1; dx <= 1; dx++)
                            v += pixelAt(in, ow, ch, std::clamp(x + dx, 0, width - 1),
                                         std::clamp(y + dy, 0, height - 1), i);
                    v *= 0.11111111f;
                }
                out[size_t((x + y * ow) * ch + i)] = v;
            }
    return out;
}

std::vector<float> globalAverage(const std::vector<float>& in, int width, int height, int channels)
{
    std::vector<float> sums(size_t(channels), 0.0f);
    // Sums each channel over all width * height pixels, then divides by height and then by width.
    for (size_t p = 0; p < size_t(width) * height; p++)
        for (int i = 0; i < channels; i++)
            sums[size_t(i)] += in[p * size_t(channels) + size_t(i)];
    for (float& s : sums)
        s = s / float(height) / float(width);
    return sums;
}

std::vector<float> globalMax(const std::vector<float>& in, size_t pixels, int channels)
{
    // Every maximum starts at -1e30, so zero pixels give -1e30 for each channel.
    std::vector<float> maxima(size_t(channels), -1e30f);
    for (size_t p = 0; p < pixels; p++)
        for (int i = 0; i < channels; i++)
            maxima[size_t(i)] = std::max(maxima[size_t(i)], in[p * size_t(channels) + size_t(i)]);
    return maxima;
}

std::vector<float> upsampleNearest(const std::vector<float>& in, int width, int height, int channels)
{
    // Each source pixel fills a 2 x 2 block of the doubled output.
    const int ow = 2 * width, oh = 2 * height;
    std::vector<float> out(size_t(ow) * oh * channels);
    for (int y = 0; y < oh; y++)
        for (int x = 0; x < ow; x++)
            for (int i = 0; i < channels; i++)
                out[(x + size_t(y) * ow) * channels + i] = pixelAt(in, width, channels, x / 2, y / 2, i);
    return out;
}

std::vector<float> upsampleBilinear(const std::vector<float>& in, int width, int height, int channels)
{
    const int ow = 2 * width, oh = 2 * height;
    std::vector<float> out(size_t(ow) * oh * channels);
    for (int y = 0; y < oh; y++)
        for (int x = 0; x < ow; x++) {
            // Each output pixel weighs its source pixel by 9 and its two nearer neighbours by 3
            // and 1, out of 16. An even x leans left and an odd x leans right: x = 4 uses columns
            // 2 and 1, and x = 5 uses columns 2 and 3. At x = 0, (x-1)/2 truncates to 0, so the
            // edge column is weighted by itself.
            const int x1 = std::clamp(x / 2, 0, width - 1), x2 = std::clamp((x - 1) / 2 + x % 2, 0, width - 1);
            const int y1 = std::clamp(y / 2, 0, height - 1), y2 = std::clamp((y - 1) / 2 + y % 2, 0, height - 1);
            for (int i = 0; i < channels; i++)
                out[(x + size_t(y) * ow) * channels + i] =
                    (9 * pixelAt(in, width, channels, x1, y1, i) + 3 * pixelAt(in, width, channels, x1, y2, i) +
                     3 * pixelAt(in, width, channels, x2, y1, i) + pixelAt(in, width, channels, x2, y2, i)) *
                    0.0625f;
        }
    return out;
}

// For each pixel, the parts' channels are appended in the order of `parts`. Each part's values
// must hold at least pixels * channels floats.
std::vector<float> concatenate(const std::vector<ChannelPart>& parts, size_t pixels)
{
    std::vector<float> out;
    for (size_t p = 0; p < pixels; p++)
        for (const ChannelPart& part : parts)
            out.insert(out.end(), part.values->begin() + std::ptrdiff_t(p * size_t(part.channels)),
                       part.values->begin() + std::ptrdiff_t((p + 1) * size_t(part.channels)));
    return out;
}

// Takes `outputs` channels from `start` on. Channels past the input's last channel come out as 0.
std::vector<float> split(const std::vector<float>& in, size_t pixels, int channels, int start, int outputs)
{
    std::vector<float> out(pixels * size_t(outputs));
    for (size_t p = 0; p < pixels; p++)
        for (int i = 0; i < outputs; i++)
            out[p * size_t(outputs) + size_t(i)] =
                start + i < channels ? in[p * size_t(channels) + size_t(start + i)] : 0.0f;
    return out;
}

// Source coordinates and channels wrap with the modulo operator, so a smaller source repeats
// across the larger output in every axis, including channels.
std::vector<float> tile(const std::vector<float>& in, int sourceWidth, int sourceHeight, int sourceChannels,
                        int width, int height, int channels)
{
    std::vector<float> out(size_t(width) * height * channels);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int i = 0; i < channels; i++)
                out[size_t((x + y * width) * channels + i)] =
                    pixelAt(in, sourceWidth, sourceChannels, x % sourceWidth, y % sourceHeight, i % sourceChannels);
    return out;
}

std::vector<float> iirRows(const std::vector<float>& in, int width, int height, int channels, float k,
                           float threshold)
{
    // Each channel of each row is one line, with successive values `channels` floats apart.
    std::vector<float> out(in.size());
    for (int y = 0; y < height; y++)
        for (int c = 0; c < channels; c++)
            iirLine(out, in, size_t(y) * width * channels + c, size_t(channels), width, k, threshold);
    return out;
}

std::vector<float> iirColumns(const std::vector<float>& in, int width, int height, int channels, float k,
                              float threshold)
{
    std::vector<float> out(in.size());
    for (int x = 0; x < width; x++)
        for (int c = 0; c < channels; c++)
            iirLine(out, in, size_t(x) * channels + c, size_t(width) * channels, height, k, threshold);
    return out;
}

std::vector<float> iirRowsThenColumns(const std::vector<float>& in, int width, int height, int channels, float k,
                                      float threshold)
{
    // The column pass runs on the row pass's output, not on the input.
    return iirColumns(iirRows(in, width, height, channels, k, threshold), width, height, channels, k, threshold);
}

// Collects the levels of the (2 * radius + 1)² neighbourhood, with edges repeated, that lie within
// `threshold` of the centre's level. It then returns the level at index count/2 - 1 of the sorted
// list. For example, centre level 100, threshold 10 and accepted levels {95, 98, 100, 104, 110}
// give mark 2 and 98. With fewer than two accepted levels the result is the low bound, and an
// empty bound range (lo > hi) gives -1.
int medianLevel(const std::vector<float>& image, int width, int height, int channels, int channel, int x, int y,
                int radius, float threshold)
{
    const int current = level(image[size_t((x + y * width) * channels + channel)]);
    const int lo = int(std::clamp(current - threshold, 0.0f, 255.0f));
    const int hi = int(std::clamp(current + threshold, 0.0f, 255.0f));
    std::vector<int> levels;
    for (int j = y - radius; j <= y + radius; j++)
        for (int i = x - radius; i <= x + radius; i++) {
            const int l = level(
                image[size_t((std::clamp(i, 0, width - 1) + std::clamp(j, 0, height - 1) * width) * channels + channel)]);
            if (l >= lo && l <= hi)
                levels.push_back(l);
        }
    if (lo > hi)
        return -1;
    std::sort(levels.begin(), levels.end());
    const size_t mark = levels.size() / 2;
    return mark == 0 ? lo : levels[mark - 1];
}

// Every channel is filtered on its own, and each level is scaled back to 0..1 by dividing by 255.
std::vector<float> median(const std::vector<float>& in, int width, int height, int channels, int radius,
                          float threshold)
{
    std::vector<float> out(in.size());
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            for (int c = 0; c < channels; c++)
                out[size_t((x + y * width) * channels + c)] =
                    float(medianLevel(in, width, height, channels, c, x, y, radius, threshold)) / 255.0f;
    return out;
}

// Only channel 0 is filtered; the other channels are copied. A -1 result becomes 0.
std::vector<float> lumaMedian(const std::vector<float>& in, int width, int height, int channels, int radius,
                              float threshold)
{
    std::vector<float> out = in;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const int l = medianLevel(in, width, height, channels, 0, x, y, radius, threshold);
            out[size_t((x + y * width) * channels)] = l >= 0 ? float(l) / 255.0f : 0.0f;
        }
    return out;
}

std::vector<float> bilateral(const std::vector<float>& in, int width, int height, int channels, float sigma,
                             float invEdge)
{
    // At most three colour channels are filtered. pixel() returns 0 for channels past them, so a
    // one-channel image measures differences on channel 0 alone. Channels past the third are
    // copied unchanged.
    const int colours = std::min(channels, 3);
    auto pixel = [&](int x, int y, int c) {
        return c < colours
                   ? in[size_t((std::clamp(x, 0, width - 1) + std::clamp(y, 0, height - 1) * width) * channels + c)]
                   : 0.0f;
    };
    const float invSigmaSqr2 = 0.5f / (sigma * sigma);
    // The window reaches 2 * sigma pixels each way, truncated and capped at 50. For example, sigma
    // 1.5 gives a 7 x 7 window.
    const int halo = int(std::min(50.0f, 2.0f * sigma));
    std::vector<float> out = in;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            double sums[3] = {0, 0, 0}, weights = 0;
            for (int dy = -halo; dy <= halo; dy++)
                for (int dx = -halo; dx <= halo; dx++) {
                    float difference = 0;
                    for (int c = 0; c < 3; c++)
                        difference += std::fabs(pixel(x, y, c) - pixel(x + dx, y + dy, c));
                    // The spatial Gaussian in pixel distance, multiplied by a range term in the
                    // summed absolute colour difference scaled by invEdge. The centre tap always
                    // has weight 1, so `weights` is never zero.
                    const double w = std::exp(-(dx * dx + dy * dy) * invSigmaSqr2) *
                                     std::exp(-0.5 * difference * difference * invEdge);
                    for (int c = 0; c < 3; c++)
                        sums[c] += w * pixel(x + dx, y + dy, c);
                    weights += w;
                }
            for (int c = 0; c < colours; c++)
                out[size_t((x + y * width) * channels + c)] = float(sums[c] / weights);
        }
    return out;
}

std::vector<float> rgbToYuv(const std::vector<float>& in, size_t pixels, int channels)
{
    std::vector<float> out = in;
    // Images with fewer than three channels are returned unchanged. Otherwise only the first three
    // channels of each pixel are converted.
    if (channels < 3)
        return out;
    for (size_t p = 0; p < pixels; p++) {
        const size_t at = p * size_t(channels);
        const float r = in[at], g = in[at + 1], b = in[at + 2];
        out[at] = 0.299f * r + 0.587f * g + 0.114f * b;
        // U and V are offset by 0.5, so a grey pixel (r = g = b) gives U and V close to 0.5.
        out[at + 1] = -0.147108f * r - 0.28886f * g + 0.435912f * b + 0.5f;
        out[at + 2] = 0.614777f * r - 0.51499f * g - 0.099978f * b + 0.5f;
    }
    return out;
}

std::vector<float> saturation(const std::vector<float>& in, size_t pixels, int channels, float saturation)
{
    std::vector<float> out = in;
    if (channels < 3)
        return out;
    for (size_t p = 0; p < pixels; p++) {
        const size_t at = p * size_t(channels);
        // The grey value is the plain mean of the three channels. A saturation of 0 gives that
        // grey, and 1 leaves the pixel unchanged; channels past the third are copied.
        const float grey = (in[at] + in[at + 1] + in[at + 2]) * (1.0f / 3.0f);
        for (size_t c = 0; c < 3; c++)
            out[at + c] = (in[at + c] - grey) * saturation + grey;
    }
    return out;
}

// Works on three-channel pixels of both image and correction. First, the correction is scaled down
// so that its weighted mean (v0 + 2 v1 + v2)/4 is at most limit2 in size. Next, a correction whose
// mean lies below gate2 is halved. Between gate2 and 2 * gate2 it is scaled by n/m, which runs
// from 0.5 at m = gate2 to 1 at m = 2 * gate2, so the factor joins both neighbouring ranges
// without a jump.
std::vector<float> mix(const std::vector<float>& image, const std::vector<float>& correction, const MixParameters& p)
{
    std::vector<float> out(image.size());
    for (size_t d = 0; d < image.size() / 3; d++) {
        const float* s = &image[3 * d];
        float v[3] = {correction[3 * d], correction[3 * d + 1], correction[3 * d + 2]};
        float m = (v[0] + 2 * v[1] + v[2]) * 0.25f;
        if (m > p.limit2 || m < -p.limit2)
            for (float& c : v)
                c = c * p.limit2 / std::fabs(m);
        m = std::fabs(v[0] + 2 * v[1] + v[2]) * 0.25f;
        if (m < p.gate2) {
            for (float& c : v)
                c *= 0.5f;
        } else if (m < 2 * p.gate2) {
            const float n = (m - 2 * p.gate2) * 1.5f + 2 * p.gate2;
            for (float& c : v)
                c = c * n / m;
        }
        float t[3];
        for (int c = 0; c < 3; c++)
            t[c] = s[c] * p.mix1 + p.bias;
        // Below the black mask, the weighted luma of the source pulls the mixed value back toward
        // the source. mask = 1 - q² is 0 at luma 0, which keeps the source itself, and it
        // approaches 1 at the mask level, which keeps the mixed value.
        if (p.blackMask > 0.000001f) {
            const float sm = (s[0] + 2 * s[1] + s[2]) * 0.25f;
            if (sm < p.blackMask) {
                const float q = 1 - sm / p.blackMask;
                const float mask = 1 - q * q;
                for (int c = 0; c < 3; c++)
                    t[c] = s[c] * (1 - mask) + t[c] * mask;
            }
        }
        // The gated correction is added last, scaled by mix2.
        for (int c = 0; c < 3; c++)
            out[3 * d + size_t(c)] = t[c] + v[c] * p.mix2;
    }
    return out;
}

std::vector<float> groupNorm(const std::vector<float>& in, size_t pixels, int channels, int groups,
                             const std::vector<float>& scale, const std::vector<float>& bias)
{
    std::vector<float> out(in.size());
    const size_t ch = size_t(channels);
    // Groups take consecutive runs of channels/groups channels; for example, 8 channels in 2
    // groups gives channels 0-3 and 4-7.
    const int groupSize = channels / groups;
    for (int g = 0; g < groups; g++) {
        const size_t first = size_t(g * groupSize), end = size_t((g + 1) * groupSize);
        double mean = 0, variance = 0;
        for (size_t p = 0; p < pixels; p++)
            for (size_t c = first; c < end; c++)
                mean += in[p * ch + c];
        // The mean and the variance each cover all pixels and all channels of the group, divided
        // by pixels * group size.
        mean /= double(pixels) * groupSize;
        for (size_t p = 0; p < pixels; p++)
            for (size_t c = first; c < end; c++)
                variance += (in[p * ch + c] - mean) * (in[p * ch + c] - mean);
        variance /= double(pixels) * groupSize;
        for (size_t p = 0; p < pixels; p++)
            for (size_t c = first; c < end; c++)
                out[p * ch + c] = float((in[p * ch + c] - mean) * scale[c] / std::sqrt(variance + 0.01) + bias[c]);
    }
    return out;
}

} // namespace kernel_reference
