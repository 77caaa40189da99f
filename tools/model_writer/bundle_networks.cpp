#include "tools/model_writer/bundle_networks.h"

namespace model_writer {

namespace {

// A 1x1 convolution with the given weights ([out][in]) and biases.
Conv pointwise(int inputs, int outputs, std::vector<float> weights, std::vector<float> biases,
               const std::string& activation)
{
    Conv conv;
    conv.inputChannels = inputs;
    conv.outputChannels = outputs;
    conv.filterWidth = conv.filterHeight = 1;
    conv.activation = activation;
    conv.weights = std::move(weights);
    conv.biases = std::move(biases);
    return conv;
}

// sigmoid(slope * (a.R + b.G + c.B) - offset) as one layer.
int colourGate(ModelWriter& w, int rgb, float r, float g, float b, float slope, float offset)
{
    return w.conv2d(rgb, pointwise(3, 1, {slope * r, slope * g, slope * b}, {-offset}, "sigm"));
}

// A 1x1 convolution with generated weights.
int pointwiseGenerated(ModelWriter& w, int from, int inputs, int outputs, const std::string& activation)
{
    Conv conv;
    conv.inputChannels = inputs;
    conv.outputChannels = outputs;
    conv.filterWidth = conv.filterHeight = 1;
    conv.activation = activation;
    return w.conv2d(from, conv);
}

// A 3x3 convolution with generated weights scaled for unit gain.
int conv3x3(ModelWriter& w, int from, int inputs, int outputs, const std::string& activation)
{
    Conv conv;
    conv.inputChannels = inputs;
    conv.outputChannels = outputs;
    conv.activation = activation;
    return w.conv2d(from, conv);
}

} // namespace

ModelWriter retouchNetwork(const RetouchParameters& p)
{
    ModelWriter w(5);
    w.timestamp(20260);
    const int rgb = w.input(3);

    // Band-pass of the luminance, softly limited.
    const int luminance = w.conv2d(rgb, pointwise(3, 1, {0.299f, 0.587f, 0.114f}, {0.0f}, "line"));
    const int fine = w.iirBlur("IIRB", luminance, p.smallRadius, p.threshold);
    const int coarse = w.iirBlur("IIRB", luminance, p.largeRadius, p.threshold);
    const int band = w.binary("subt", coarse, fine);
    const int squashed = w.conv2d(band, pointwise(1, 1, {p.gain}, {0.0f}, "sigm"));
    const int limited =
        w.conv2d(squashed, pointwise(1, 1, {p.amplitude}, {p.lift - p.amplitude / 2.0f}, "line"));

    // The gates are smooth, so they are computed on a half-size image and
    // enlarged back: a quarter of the work for the same result.
    // Skin likelihood from the colour around each pixel, so a blemish is
    // judged by the skin it sits on.
    const int halfColour = w.avgPool(rgb, 2, 2);
    const int colour = w.iirBlur("IIRB", halfColour, p.gateRadius, p.gateThreshold);
    const int warm = colourGate(w, colour, 1, 0, -1, p.warmSlope, p.warmOffset);
    const int notHair = colourGate(w, colour, 1, -2, 1, p.notHairSlope, p.notHairOffset);
    const int unsaturated = colourGate(w, colour, 1, -1, 0, p.unsaturatedSlope, p.unsaturatedOffset);
    const int bright = colourGate(w, colour, 0.299f, 0.587f, 0.114f, p.brightSlope, p.brightOffset);
    const int skin = w.binary("mult", w.binary("mult", warm, notHair), w.binary("mult", unsaturated, bright));

    // Calm areas only: |Y - blur(Y)| as two ReLU halves at full size, then
    // halved, spread and squashed. A plain blur is an IIR blur whose
    // threshold never binds.
    constexpr float unbounded = 1.0f;
    const int smooth = w.iirBlur("IIRB", luminance, p.edgeRadius, unbounded);
    const int detail = w.binary("subt", luminance, smooth);
    const int halves = w.conv2d(detail, pointwise(1, 2, {1.0f, -1.0f}, {0.0f, 0.0f}, "relu"));
    const int energy = w.iirBlur("IIRB", w.avgPool(halves, 2, 2), p.edgeSpread, unbounded);
    const int calm = w.conv2d(energy, pointwise(2, 1, {p.edgeSlope, p.edgeSlope}, {-p.edgeOffset}, "sigm"));

    const int gate = w.unary("upsb", w.binary("mult", skin, calm));
    w.outputs({w.binary("mult", limited, gate)});
    return w;
}

float retouchBound(const RetouchParameters& p)
{
    return p.amplitude / 2.0f + (p.lift < 0 ? -p.lift : p.lift);
}

ModelWriter faceSizeNetwork()
{
    ModelWriter w(5);
    w.timestamp(20260);
    const int rgb = w.input(3);
    // Eight local means, each of one colour channel over 3x3 pixels: every
    // pooled feature lies in 0..1 for inputs in 0..1.
    Conv features;
    features.inputChannels = 3;
    features.outputChannels = 8;
    features.stride = 2;
    features.activation = "relu";
    std::vector<float> weights(8 * 9 * 3, 0.0f); // [out][row][column][in]
    for (int out = 0; out < 8; ++out)
        for (int tap = 0; tap < 9; ++tap)
            weights[size_t((out * 9 + tap) * 3 + out % 3)] = 1.0f / 9.0f;
    features.weights = weights;
    features.biases = std::vector<float>(8, 0.0f);
    const int pooled = w.unary("gavg", w.conv2d(rgb, features));
    // Weights of 0.004 keep the estimate within 0.195 + [0, 0.032].
    Dense estimate;
    estimate.inputs = 8;
    estimate.outputs = 1;
    estimate.weights = std::vector<float>(8, 0.004f);
    estimate.biases = std::vector<float>{0.195f};
    w.outputs({w.dense(pooled, estimate)});
    return w;
}

ModelWriter referenceNetwork()
{
    ModelWriter w(5);
    const int rgb = w.input(3);
    const int top = conv3x3(w, rgb, 3, 32, "relu");
    const int down = w.maxPool(top, 2, 2);
    const int deep = conv3x3(w, conv3x3(w, down, 32, 64, "relu"), 64, 64, "relu");
    const int narrowed = pointwiseGenerated(w, deep, 64, 32, "relu");
    const int up = w.unary("ups2", narrowed);
    const int merged = w.binary("add", up, top);
    const int refined = conv3x3(w, merged, 32, 32, "relu");
    w.outputs({pointwiseGenerated(w, refined, 32, 1, "line")});
    return w;
}

uint64_t referenceNetworkFlops(int window)
{
    const uint64_t full = uint64_t(window) * window;
    const uint64_t half = full / 4;
    const uint64_t macs = full * 9 * 3 * 32      // top
                          + half * 9 * 32 * 64   // down
                          + half * 9 * 64 * 64   // deep
                          + half * 64 * 32       // narrowed
                          + full * 9 * 32 * 32   // refined
                          + full * 32;           // output
    return 2 * macs;
}

} // namespace model_writer
