// Plain C++ references of the layer kernels, shared by the kernel tests
// (kernel by kernel) and the network tests (whole models on the device).
// Images are interleaved floats, row after row; sizes are passed explicitly
// so one reference serves every image a test uses.
#pragma once

#include <string>
#include <vector>

namespace kernel_reference {

// The activation functions of the prelude, by the names the layer macros
// give them.
struct Activation {
    const char* name;
    float (*apply)(float);
};
extern const Activation activations[6];
// The activation of that name ("activationRelu", ...); linear for others.
const Activation& activationNamed(const std::string& name);

float elu(float x);
float relu(float x);
float leakyRelu1(float x);
float leakyRelu3(float x);
float sigmoid(float x);
float clip(float x);
float invert(float x);

// The geometry of a convolution layer: source size, channels, filter,
// stride, dilation and whether the stride origin is moved.
struct ConvGeometry {
    int sourceWidth;
    int sourceHeight;
    int inputChannels;
    int outputChannels;
    int filterWidth;
    int filterHeight;
    int stride;
    int dilation;
    bool fixStrideOrigin;

    int outputWidth() const { return sourceWidth / stride; }
    int outputHeight() const { return sourceHeight / stride; }
    // The origin term after the optional rewrite, used for both axes.
    int origin() const { return fixStrideOrigin ? (stride - filterWidth % 2) / 2 : stride / 2; }
};

// Weights [out][row][column][in].
std::vector<float> convolution(const ConvGeometry& g, const std::vector<float>& in, const std::vector<float>& weights,
                               const std::vector<float>& biases, const Activation& activation);
// Weights [out][in]; samples the source at (x, y) times the stride.
std::vector<float> pointwiseConvolution(const ConvGeometry& g, const std::vector<float>& in,
                                        const std::vector<float>& weights, const std::vector<float>& biases,
                                        const Activation& activation);
// Weights [row][column][channel]; taps cut without dilation.
std::vector<float> depthwiseConvolution(const ConvGeometry& g, const std::vector<float>& in,
                                        const std::vector<float>& weights, const std::vector<float>& biases,
                                        const Activation& activation);
// The depth-wise pass, then point-wise weights [out][in].
std::vector<float> separableConvolution(const ConvGeometry& g, const std::vector<float>& in,
                                        const std::vector<float>& depthwise, const std::vector<float>& pointwise,
                                        const std::vector<float>& biases, const Activation& activation);
// The first `inputs` values of `in` times weights [input][output].
std::vector<float> dense(const std::vector<float>& in, const std::vector<float>& weights,
                         const std::vector<float>& biases, int inputs, int outputs, const Activation& activation);

// Element-wise `op` ('+', '-', '*') of `a` (channels ca) with `b` (channels
// cb, each pixel's channel i taken as i mod cb).
std::vector<float> elementwise(char op, const std::vector<float>& a, int ca, const std::vector<float>& b, int cb);

// Pooling of a width x height image. The stride-2 forms give width/2 x
// height/2 and address the source with a pitch of twice the output width.
enum class Pooling { average2, max2, averageStride1, average3x3Stride1 };
std::vector<float> pooling(Pooling kind, const std::vector<float>& in, int width, int height, int channels);
std::vector<float> globalAverage(const std::vector<float>& in, int width, int height, int channels);
std::vector<float> globalMax(const std::vector<float>& in, size_t pixels, int channels);
// Twice the size, nearest and bilinear.
std::vector<float> upsampleNearest(const std::vector<float>& in, int width, int height, int channels);
std::vector<float> upsampleBilinear(const std::vector<float>& in, int width, int height, int channels);

// Channels side by side: each part is (values, channels); a part of 0
// channels adds nothing.
struct ChannelPart {
    const std::vector<float>* values;
    int channels;
};
std::vector<float> concatenate(const std::vector<ChannelPart>& parts, size_t pixels);
// Channels start ... start + outputs - 1; channels past the input read 0.
std::vector<float> split(const std::vector<float>& in, size_t pixels, int channels, int start, int outputs);
// Output (x, y, i) repeats source (x mod w, y mod h, i mod c).
std::vector<float> tile(const std::vector<float>& in, int sourceWidth, int sourceHeight, int sourceChannels,
                        int width, int height, int channels);

// The edge-limited IIR blur along every row, and along every column.
std::vector<float> iirRows(const std::vector<float>& in, int width, int height, int channels, float k,
                           float threshold);
std::vector<float> iirColumns(const std::vector<float>& in, int width, int height, int channels, float k,
                              float threshold);
// Both: along the rows, then that along the columns, with the same k and
// threshold (the two-pass blur and the smoothing blur's IIR mode).
std::vector<float> iirRowsThenColumns(const std::vector<float>& in, int width, int height, int channels, float k,
                                      float threshold);
// Median level (of 256) of the window of `radius` around (x, y) among the
// levels within +- threshold of the pixel's own; -1 when that range is empty.
int medianLevel(const std::vector<float>& image, int width, int height, int channels, int channel, int x, int y,
                int radius, float threshold);
// Every channel median-filtered.
std::vector<float> median(const std::vector<float>& in, int width, int height, int channels, int radius,
                          float threshold);
// Channel 0 median-filtered (an empty range gives 0), the others copied.
std::vector<float> lumaMedian(const std::vector<float>& in, int width, int height, int channels, int radius,
                              float threshold);
// The colour channels (at most three) filtered, the others copied.
std::vector<float> bilateral(const std::vector<float>& in, int width, int height, int channels, float sigma,
                             float invEdgeThreshold);

// Channels 0 to 2 converted (U and V centred on 0.5); images of fewer than
// three channels are returned unchanged.
std::vector<float> rgbToYuv(const std::vector<float>& in, size_t pixels, int channels);
// Channels 0 to 2 moved away from their grey by `saturation`.
std::vector<float> saturation(const std::vector<float>& in, size_t pixels, int channels, float saturation);

struct MixParameters {
    float mix1, mix2, bias, limit2, gate2, blackMask;
};
// Three-channel image and correction mixed.
std::vector<float> mix(const std::vector<float>& image, const std::vector<float>& correction,
                       const MixParameters& p);

// Group normalisation: each group of channels centred and scaled by
// scale / sqrt(variance + 0.01), then the bias added.
std::vector<float> groupNorm(const std::vector<float>& in, size_t pixels, int channels, int groups,
                             const std::vector<float>& scale, const std::vector<float>& bias);

} // namespace kernel_reference
