#include "tools/model_writer/model_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace model_writer {

Bytes& Bytes::u32(uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes_.push_back(char((value >> (8 * i)) & 0xFF));
    return *this;
}

Bytes& Bytes::i32(int32_t value)
{
    return u32(uint32_t(value));
}

Bytes& Bytes::f32(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return u32(bits);
}

Bytes& Bytes::code(const std::string& fourCharacters)
{
    // Bytes in reading order; never a multi-character literal, whose byte
    // order is the opposite.
    bytes_ += fourCharacterCode(fourCharacters);
    return *this;
}

Bytes& Bytes::floats(const std::vector<float>& values)
{
    for (float value : values)
        f32(value);
    return *this;
}

Bytes& Bytes::raw(const std::string& bytes)
{
    bytes_ += bytes;
    return *this;
}

std::string fourCharacterCode(const std::string& code)
{
    if (code.size() > 4)
        throw std::invalid_argument("code longer than four characters: " + code);
    return code + std::string(4 - code.size(), ' ');
}

std::vector<float> generatedValues(size_t count, uint32_t seed, float scale)
{
    std::vector<float> values(count);
    uint32_t state = seed * 2654435761u + 12345u;
    for (float& value : values) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        value = (float(state % 2001u) / 1000.0f - 1.0f) * scale;
    }
    return values;
}

namespace {

std::vector<float> valuesOrGenerated(const std::optional<std::vector<float>>& given, size_t count, uint32_t seed,
                                     float scale, const char* what)
{
    if (!given)
        return generatedValues(count, seed, scale);
    if (given->size() != count)
        throw std::invalid_argument(std::string(what) + ": " + std::to_string(given->size()) + " values given, " +
                                    std::to_string(count) + " expected");
    return *given;
}

size_t product(std::initializer_list<int32_t> factors)
{
    size_t result = 1;
    for (int32_t factor : factors) {
        if (factor < 0)
            throw std::invalid_argument("negative size in a typed layer (use record() for corrupt files)");
        result *= size_t(factor);
    }
    return result;
}

void writeFilterHeader(Bytes& out, int version, const Filter& filter)
{
    out.i32(filter.stride).i32(filter.stride);
    if (version >= 2)
        out.i32(filter.dilation).i32(filter.dilation);
    out.code(filter.activation).i32(filter.outputChannels).i32(filter.filterWidth).i32(filter.filterHeight);
    out.i32(filter.inputChannels);
}

} // namespace

ModelWriter::ModelWriter(int version) : version_(version) {}

ModelWriter& ModelWriter::version(int version)
{
    version_ = version;
    bare_ = false;
    return *this;
}

ModelWriter& ModelWriter::bare()
{
    bare_ = true;
    version_ = 0;
    return *this;
}

ModelWriter& ModelWriter::timestamp(uint32_t value)
{
    timestamp_ = value;
    return *this;
}

ModelWriter& ModelWriter::inputCount(uint32_t value)
{
    inputCount_ = value;
    return *this;
}

ModelWriter& ModelWriter::outputs(std::vector<int32_t> layers)
{
    outputs_ = std::move(layers);
    return *this;
}

ModelWriter& ModelWriter::layerCountOverride(int32_t count)
{
    layerCountOverride_ = count;
    return *this;
}

ModelWriter& ModelWriter::outputCountOverride(int32_t count)
{
    outputCountOverride_ = count;
    return *this;
}

ModelWriter& ModelWriter::marker(const std::string& fourCharacters)
{
    marker_ = fourCharacters;
    return *this;
}

ModelWriter& ModelWriter::padding(size_t bytes)
{
    padding_ = bytes;
    return *this;
}

ModelWriter& ModelWriter::trailing(const Bytes& bytes)
{
    trailing_ += bytes.str();
    return *this;
}

int ModelWriter::add(const std::string& op, std::vector<int32_t> inputs, std::function<void(Bytes&, int)> block)
{
    if (inputs.size() > 10)
        throw std::invalid_argument("a layer has at most ten inputs");
    records_.push_back({fourCharacterCode(op), std::move(inputs), std::move(block)});
    return int(records_.size()) - 1;
}

int ModelWriter::record(const std::string& op, const std::vector<int32_t>& inputs, const Bytes& block)
{
    const std::string bytes = block.str();
    return add(op, inputs, [bytes](Bytes& out, int) { out.raw(bytes); });
}

int ModelWriter::input(int32_t channels)
{
    return add("inpu", {}, [channels](Bytes& out, int version) {
        if (version >= 4)
            out.i32(channels);
    });
}

int ModelWriter::zero(int32_t channels)
{
    return add("zero", {}, [channels](Bytes& out, int) { out.i32(channels); });
}

int ModelWriter::none()
{
    return add("none", {}, nullptr);
}

int ModelWriter::conv2d(int from, const Conv& conv)
{
    const uint32_t seed = uint32_t(records_.size());
    const size_t count = product({conv.filterWidth, conv.filterHeight, conv.inputChannels, conv.outputChannels});
    const float scale = 1.0f / float(std::max<size_t>(1, product({conv.filterWidth, conv.filterHeight, conv.inputChannels})));
    std::vector<float> weights = valuesOrGenerated(conv.weights, count, seed, scale, "co2d weights");
    std::vector<float> biases = valuesOrGenerated(conv.biases, size_t(std::max(conv.outputChannels, 0)), seed + 1,
                                                  0.1f, "co2d biases");
    return add("co2d", {from}, [conv, weights, biases](Bytes& out, int version) {
        writeFilterHeader(out, version, conv);
        out.floats(weights).i32(int32_t(biases.size())).floats(biases);
    });
}

int ModelWriter::depthwise(int from, const Conv& conv)
{
    const uint32_t seed = uint32_t(records_.size());
    const size_t count = product({conv.filterWidth, conv.filterHeight, conv.inputChannels, conv.outputChannels});
    std::vector<float> weights = valuesOrGenerated(
        conv.weights, count, seed, 1.0f / float(std::max<size_t>(1, product({conv.filterWidth, conv.filterHeight}))),
        "depw weights");
    std::vector<float> biases =
        valuesOrGenerated(conv.biases, size_t(std::max(conv.inputChannels, 0)), seed + 1, 0.1f, "depw biases");
    return add("depw", {from}, [conv, weights, biases](Bytes& out, int version) {
        writeFilterHeader(out, version, conv);
        out.floats(weights).i32(int32_t(biases.size())).floats(biases);
    });
}

int ModelWriter::separable(int from, const Separable& conv)
{
    const uint32_t seed = uint32_t(records_.size());
    std::vector<float> depthwise =
        valuesOrGenerated(conv.depthwise, product({conv.filterWidth, conv.filterHeight, conv.inputChannels}), seed,
                          0.2f, "sepa depth-wise weights");
    std::vector<float> pointwise = valuesOrGenerated(conv.pointwise, product({conv.inputChannels, conv.outputChannels}),
                                                     seed + 1, 0.3f, "sepa point-wise weights");
    std::vector<float> biases =
        valuesOrGenerated(conv.biases, size_t(std::max(conv.outputChannels, 0)), seed + 2, 0.1f, "sepa biases");
    return add("sepa", {from}, [conv, depthwise, pointwise, biases](Bytes& out, int version) {
        writeFilterHeader(out, version, conv);
        out.floats(depthwise);
        out.i32(conv.outputChannels).i32(conv.inputChannels).i32(conv.inputChannels).i32(conv.inputChannels);
        out.floats(pointwise).i32(int32_t(biases.size())).floats(biases);
    });
}

int ModelWriter::maxPool(int from, int32_t stride, int32_t poolSize)
{
    return add("maxp", {from}, [stride, poolSize](Bytes& out, int) {
        out.i32(stride).i32(stride).i32(poolSize).i32(poolSize);
    });
}

int ModelWriter::avgPool(int from, int32_t stride, int32_t poolSize)
{
    return add("avg2", {from}, [stride, poolSize](Bytes& out, int) {
        out.i32(stride).i32(stride).i32(poolSize).i32(poolSize);
    });
}

int ModelWriter::groupNorm(int from, const GroupNorm& norm)
{
    const size_t channels = product({norm.channels});
    std::vector<float> scale = norm.scale ? valuesOrGenerated(norm.scale, channels, 0, 0, "grpn scale")
                                          : std::vector<float>(channels, 1.0f);
    std::vector<float> offset = norm.offset ? *norm.offset : std::vector<float>(channels, 0.0f);
    const int32_t groups = norm.groups;
    return add("grpn", {from}, [groups, scale, offset](Bytes& out, int) {
        out.i32(groups).i32(int32_t(scale.size())).floats(scale).i32(int32_t(offset.size())).floats(offset);
    });
}

int ModelWriter::tile(int from, int32_t width, int32_t height, int32_t channels)
{
    return add("Tile", {from}, [=](Bytes& out, int) { out.i32(width).i32(height).i32(channels); });
}

int ModelWriter::reshape(int from, int32_t width, int32_t height, int32_t channels)
{
    return add("Resh", {from}, [=](Bytes& out, int) { out.i32(width).i32(height).i32(channels); });
}

int ModelWriter::split(int from, int32_t firstChannel, int32_t endChannel)
{
    return add("spli", {from}, [=](Bytes& out, int) { out.i32(firstChannel).i32(endChannel); });
}

int ModelWriter::clip(int from, float minimum, float maximum)
{
    return add("Clip", {from}, [=](Bytes& out, int) { out.f32(minimum).f32(maximum); });
}

int ModelWriter::dense(int from, const Dense& dense)
{
    const uint32_t seed = uint32_t(records_.size());
    std::vector<float> weights = valuesOrGenerated(dense.weights, product({dense.inputs, dense.outputs}), seed,
                                                   1.0f / float(std::max(dense.inputs, 1)), "dens weights");
    std::vector<float> biases =
        valuesOrGenerated(dense.biases, size_t(std::max(dense.outputs, 0)), seed + 1, 0.1f, "dens biases");
    return add("dens", {from}, [dense, weights, biases](Bytes& out, int) {
        out.code(dense.activation).i32(dense.inputs).i32(dense.outputs).floats(weights);
        out.i32(int32_t(biases.size())).floats(biases);
    });
}

int ModelWriter::bilateral(int from, float sigma, float inverseEdgeThreshold)
{
    return add("Bila", {from}, [=](Bytes& out, int) { out.f32(sigma).f32(inverseEdgeThreshold); });
}

int ModelWriter::saturation(int from, float saturation)
{
    return add("Satu", {from}, [=](Bytes& out, int) { out.f32(saturation); });
}

int ModelWriter::iirBlur(const std::string& op, int from, float k, float threshold)
{
    if (op != "IIRB" && op != "IIRH" && op != "IIRV")
        throw std::invalid_argument("not an IIR blur: " + op);
    return add(op, {from}, [=](Bytes& out, int) { out.f32(k).f32(threshold); });
}

int ModelWriter::median(int from, float radius, float threshold)
{
    return add("ideM", {from}, [=](Bytes& out, int) { out.f32(radius).f32(threshold); });
}

int ModelWriter::smoothBlur(int from, float radius, float threshold)
{
    return add("SBlu", {from}, [=](Bytes& out, int) { out.f32(radius).f32(threshold); });
}

int ModelWriter::unary(const std::string& op, int from)
{
    static const char* const known[] = {"inve", "elu ", "relu", "lre1", "lre3", "mre1",
                                        "ups2", "upsb", "gavg", "gmax", "AX+B"};
    const std::string code = fourCharacterCode(op);
    for (const char* k : known)
        if (code == k)
            return add(code, {from}, nullptr);
    throw std::invalid_argument("not a parameterless one-input op: " + op);
}

int ModelWriter::binary(const std::string& op, int first, int second)
{
    const std::string code = fourCharacterCode(op);
    if (code != "add " && code != "subt" && code != "mult")
        throw std::invalid_argument("not a two-input op: " + op);
    return add(code, {first, second}, nullptr);
}

int ModelWriter::mix2(int image, int correction, const Mix2& mix)
{
    return add("Mix2", {image, correction}, [mix](Bytes& out, int) {
        out.f32(mix.mix1).f32(mix.mix2).f32(mix.bias).f32(mix.limit2).f32(mix.gate2).f32(mix.blackMask);
    });
}

int ModelWriter::concat(const std::vector<int>& inputs)
{
    return add("conc", std::vector<int32_t>(inputs.begin(), inputs.end()), nullptr);
}

std::string ModelWriter::bytes() const
{
    Bytes out;
    const int32_t count = layerCountOverride_ ? *layerCountOverride_ : int32_t(records_.size());
    if (!bare_) {
        out.code("NNin").i32(version_);
        if (version_ >= 3)
            out.u32(timestamp_).u32(inputCount_).u32(0).u32(0).u32(0);
    }
    out.i32(count);
    if (!bare_ && version_ >= 5) {
        out.i32(outputCountOverride_ ? *outputCountOverride_ : int32_t(outputs_.size()));
        for (int32_t output : outputs_)
            out.i32(output);
        out.raw(marker_);
    }
    for (const Record& record : records_) {
        for (size_t slot = 0; slot < 10; ++slot)
            out.i32(slot < record.inputs.size() ? record.inputs[slot] : -1);
        out.raw(record.op);
        if (record.block)
            record.block(out, bare_ ? 0 : version_);
    }
    out.raw(std::string(padding_, '\0'));
    out.raw(trailing_);
    return out.str();
}

bool ModelWriter::save(const std::string& path) const
{
    const std::string data = bytes();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(data.data(), std::streamsize(data.size()));
    return bool(file.flush());
}

} // namespace model_writer
