// Writes model files in the engine's model format ("cnn" resources).
//
//   model_writer::ModelWriter w;            // version 5, magic "NNin"
//   int in = w.input(3);
//   model_writer::Conv conv;
//   conv.outputChannels = 16;
//   conv.stride = 2;
//   int r = w.unary("relu", w.conv2d(in, conv));
//   w.outputs({r});
//   std::string file = w.bytes();
//
// Every typed call appends one layer record and returns its index. Arrays
// the caller leaves out are filled with small deterministic values of the
// length the record implies. Records are encoded when bytes() is called, so
// the header form (version(), bare()) may be chosen at any time.
//
// For files the reader must refuse there are raw emitters: record() with a
// hand-made parameter block (Bytes), layerCountOverride(), marker(),
// outputCountOverride() and trailing bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace model_writer {

// Little-endian values of the format.
class Bytes {
public:
    Bytes& i32(int32_t value);
    Bytes& u32(uint32_t value);
    Bytes& f32(float value);
    // Four characters in reading order ("co2d", "add ").
    Bytes& code(const std::string& fourCharacters);
    Bytes& floats(const std::vector<float>& values);
    Bytes& raw(const std::string& bytes);
    const std::string& str() const { return bytes_; }

private:
    std::string bytes_;
};

// The filter fields that open a "co2d", "depw" or "sepa" record.
struct Filter {
    int32_t outputChannels = 1;
    int32_t inputChannels = 3;
    int32_t filterWidth = 3;
    int32_t filterHeight = 3;
    int32_t stride = 1;
    int32_t dilation = 1;
    std::string activation = "line";
};

// "co2d" and "depw". For "depw" the weights are filter width x height x
// input channels (outputChannels 1 in the file unless given).
struct Conv : Filter {
    std::optional<std::vector<float>> weights; // [out][row][column][in]
    std::optional<std::vector<float>> biases;  // one per output channel
};

// "sepa": depth-wise filter, then point-wise to outputChannels.
struct Separable : Filter {
    std::optional<std::vector<float>> depthwise; // [row][column][in]
    std::optional<std::vector<float>> pointwise; // [out][in]
    std::optional<std::vector<float>> biases;
};

// "dens": N inputs to M outputs.
struct Dense {
    int32_t inputs = 1;
    int32_t outputs = 1;
    std::string activation = "line";
    std::optional<std::vector<float>> weights; // [input][output]
    std::optional<std::vector<float>> biases;
};

// "grpn": scale and offset per channel (1 and 0 unless given).
struct GroupNorm {
    int32_t groups = 1;
    int32_t channels = 3;
    std::optional<std::vector<float>> scale;
    std::optional<std::vector<float>> offset;
};

// "Mix2" arguments in file order.
struct Mix2 {
    float mix1 = 1.0f, mix2 = 1.0f, bias = 0.0f, limit2 = 1.0f, gate2 = 0.0f, blackMask = 0.0f;
};

class ModelWriter {
public:
    // A file with the magic word and this version (0 to 5 in use).
    explicit ModelWriter(int version = 5);

    // Header.
    ModelWriter& version(int version);
    // No magic word: the file starts with the layer count (read as version 0).
    ModelWriter& bare();
    ModelWriter& timestamp(uint32_t value);   // version >= 3
    ModelWriter& inputCount(uint32_t value);  // version >= 4
    ModelWriter& outputs(std::vector<int32_t> layers); // version >= 5

    // Layers without input.
    int input(int32_t channels = 3); // channels are stored from version 4 on
    int zero(int32_t channels);
    int none();
    // One-input layers with a parameter block.
    int conv2d(int from, const Conv& conv);
    int depthwise(int from, const Conv& conv);
    int separable(int from, const Separable& conv);
    int maxPool(int from, int32_t stride = 2, int32_t poolSize = 2);
    int avgPool(int from, int32_t stride = 2, int32_t poolSize = 2);
    int groupNorm(int from, const GroupNorm& norm);
    int tile(int from, int32_t width, int32_t height, int32_t channels);
    int reshape(int from, int32_t width, int32_t height, int32_t channels);
    int split(int from, int32_t firstChannel, int32_t endChannel);
    int clip(int from, float minimum = 0.0f, float maximum = 1.0f);
    int dense(int from, const Dense& dense);
    int bilateral(int from, float sigma, float inverseEdgeThreshold);
    int saturation(int from, float saturation);
    // "IIRB", "IIRH" or "IIRV".
    int iirBlur(const std::string& op, int from, float k, float threshold);
    int median(int from, float radius, float threshold);
    int smoothBlur(int from, float radius, float threshold);
    // Layers without parameters: "inve", "elu ", "relu", "lre1", "lre3",
    // "mre1", "ups2", "upsb", "gavg", "gmax", "AX+B" (blanks may be left out).
    int unary(const std::string& op, int from);
    // "add ", "subt", "mult".
    int binary(const std::string& op, int first, int second);
    int mix2(int image, int correction, const Mix2& mix);
    int concat(const std::vector<int>& inputs);

    // Raw records: any code, up to ten inputs, a hand-made block.
    int record(const std::string& op, const std::vector<int32_t>& inputs, const Bytes& block = Bytes());

    // Raw header fields and trailing bytes.
    ModelWriter& layerCountOverride(int32_t count);
    ModelWriter& outputCountOverride(int32_t count);
    ModelWriter& marker(const std::string& fourCharacters);
    // Zero bytes after the last record.
    ModelWriter& padding(size_t bytes);
    ModelWriter& trailing(const Bytes& bytes);

    int layerCount() const { return int(records_.size()); }
    std::string bytes() const;
    // Writes bytes() to `path`; false when the file cannot be written.
    bool save(const std::string& path) const;

private:
    struct Record {
        std::string op;
        std::vector<int32_t> inputs;
        std::function<void(Bytes&, int version)> block;
    };
    int add(const std::string& op, std::vector<int32_t> inputs, std::function<void(Bytes&, int)> block);

    int version_;
    bool bare_ = false;
    uint32_t timestamp_ = 0;
    uint32_t inputCount_ = 1;
    std::vector<int32_t> outputs_;
    std::optional<int32_t> layerCountOverride_;
    std::optional<int32_t> outputCountOverride_;
    std::string marker_ = "LAYS";
    size_t padding_ = 0;
    std::string trailing_;
    std::vector<Record> records_;
};

// Four characters of an op or activation code: shorter codes are padded
// with blanks ("add" gives "add "); longer ones are refused.
std::string fourCharacterCode(const std::string& code);

// `count` small deterministic values for weights of a layer.
std::vector<float> generatedValues(size_t count, uint32_t seed, float scale);

} // namespace model_writer
