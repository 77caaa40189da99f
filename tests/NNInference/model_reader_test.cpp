/*
 * Tests the model reader on byte streams built by the model writer, through the fixture's load and
 * log helpers. One small network is written in each header form and must read back with the same
 * layers and with the header fields that form carries. Malformed files must be refused with an
 * exact log text and leave the model empty. A few damaged files are accepted leniently, and the
 * every-op preset must fill each op's parameter fields.
 */
#include "tests/NNInference/cl_test_context.h"

#include "NNInference/NNLayer_Concatenate.h"
#include "NNInference/NNLayer_NonLinear.h"
#include "tools/model_writer/model_writer.h"
#include "tools/model_writer/recipe.h"

#include <limits>

using model_writer::Bytes;
using model_writer::ModelWriter;

namespace {

class ModelReaderTest : public NNTest {};

// inpu -> co2d (dilation 2) -> relu, in the writer's current header form.
ModelWriter smallNetwork(ModelWriter w)
{
    // The writer comes in with its header form already chosen, so each case appends the same three
    // layers, indices 0, 1 and 2, to its own header.
    const int in = w.input(4);
    model_writer::Conv conv;
    conv.inputChannels = 4;
    conv.outputChannels = 2;
    // Dilation 2 differs from the reader's result for the oldest forms, so the cases show which
    // header forms carry it: bare and version 1 read it back as 1.
    conv.dilation = 2;
    w.unary("relu", w.conv2d(in, conv));
    return w;
}

} // namespace

TEST_F(ModelReaderTest, EveryHeaderForm)
{
    // Each row gives a header form and what the reader must report for it. For example, version 3
    // writes input count 2 yet reads back 1 while version 4 reads 2, and the input layer's
    // channels read as 3 before version 4 although the writer asked for 4.
    struct Case {
        const char* name;
        ModelWriter writer;
        uint32_t timestamp;
        uint32_t inputCount;
        int inputChannels; // of the "inpu" layer
        int dilation;      // of the convolution
        std::vector<int32_t> outputs;
    };
    std::vector<Case> cases;
    cases.push_back({"bare", smallNetwork(ModelWriter().bare()), 0, 1, 3, 1, {}});
    // Versions 1 and 2 set no timestamp, yet both must report 19000, while bare and version 5
    // without one report 0.
    cases.push_back({"version 1", smallNetwork(ModelWriter(1)), 19000, 1, 3, 1, {}});
    cases.push_back({"version 2", smallNetwork(ModelWriter(2)), 19000, 1, 3, 2, {}});
    cases.push_back({"version 3", smallNetwork(ModelWriter(3).timestamp(20240101).inputCount(2)), 20240101, 1, 3, 2, {}});
    cases.push_back({"version 4", smallNetwork(ModelWriter(4).timestamp(7).inputCount(2)), 7, 2, 4, 2, {}});
    cases.push_back({"version 5", smallNetwork(ModelWriter(5).timestamp(9).outputs({2, 1})), 9, 1, 4, 2, {2, 1}});
    cases.push_back({"version 5, no outputs", smallNetwork(ModelWriter(5)), 0, 1, 4, 2, {}});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        oclErrorLog.clear();
        NNModel model;
        ASSERT_TRUE(load(model, c.writer.bytes())) << log();
        EXPECT_EQ(log(), "");
        EXPECT_EQ(model.layerCount, 3);
        ASSERT_EQ(model.layers.size(), 3u);
        EXPECT_EQ(model.timestamp, c.timestamp);
        EXPECT_EQ(model.inputCount, c.inputCount);
        EXPECT_EQ(model.outputLayers, c.outputs);
        EXPECT_EQ(model.layers[0]->operation, op_inpu);
        EXPECT_EQ(model.layers[0]->outputChannels, c.inputChannels);
        const NNLayer& conv = *model.layers[1];
        EXPECT_EQ(conv.operation, op_co2d);
        EXPECT_EQ(conv.dilationRate, c.dilation);
        // Weights are a 3 x 3 filter (the writer's default) times 4 input and 2 output channels,
        // 72 floats, with one bias per output channel.
        EXPECT_EQ(conv.weightCount, 3 * 3 * 4 * 2);
        EXPECT_EQ(conv.biasCount, 2);
        EXPECT_TRUE(conv.weightsBuffer && conv.biasBuffer);
        // Slot 0 names the input layer, and -1 marks the next slot as unused.
        EXPECT_EQ(conv.inputs[0], 0);
        EXPECT_EQ(conv.inputs[1], -1);
        EXPECT_EQ(model.layers[2]->operation, op_relu);
    }
}

TEST_F(ModelReaderTest, RefusedFilesLeaveAnEmptyModelAndSayWhy)
{
    // Each case pairs raw bytes with the exact log they must produce. The final loop also checks
    // that a refusal leaves no layers, a zero count and no sizes.
    struct Case {
        const char* name;
        std::string bytes;
        std::string log;
    };
    std::vector<Case> cases;
    // Files of 0, 1 and 3 bytes hold no whole 4-byte field, and all report a zero size.
    for (const char* tiny : {"", "N", "NNi"})
        cases.push_back({"tiny file", tiny, "Fatal NN error: Model has 0 size\n"});
    // Without the magic code, the first field is taken as the layer count. A count of 0 is
    // refused, whereas -1 is accepted in the lenient test.
    cases.push_back({"no layers", Bytes().i32(0).str(), "Fatal NN error: No layers in model\n"});
    cases.push_back({"no layers, magic", Bytes().code("NNin").i32(2).i32(0).str(),
                     "Fatal NN error: No layers in model\n"});
    {
        ModelWriter w(5);
        w.input(3);
        cases.push_back({"wrong marker", w.marker("LAYZ").bytes(), "Fatal NN error: File corrupt\n"});
    }
    // A hand-built version 5 header with no marker before the record is reported just like a wrong
    // marker.
    cases.push_back({"marker missing", Bytes().code("NNin").i32(5).raw(std::string(20, '\0')).i32(1).i32(0).str(),
                     "Fatal NN error: File corrupt\n"});
    {
        ModelWriter w(5);
        w.input(3);
        // Layer 1 naming input 1 points at itself. The number after "corrupt:" is the index of the
        // failing layer.
        w.record("relu", {1});
        cases.push_back({"input names the layer itself", w.bytes(),
                         "Fatal NN error: load layer error, model corrupt:1\n"});
    }
    {
        ModelWriter w(5);
        w.input(3);
        // -1 means no input, so -2 is the first value below the accepted range.
        w.record("relu", {-2});
        cases.push_back({"input below -1", w.bytes(), "Fatal NN error: load layer error, model corrupt:1\n"});
    }
    {
        ModelWriter w(5);
        const int in = w.input(3);
        // Four inputs are refused, while the every-op model runs concatenations of two and three.
        w.concat({in, in, in, in});
        cases.push_back({"concatenation of four", w.bytes(), "Fatal NN error: load layer exception:1\n"});
        ModelWriter v(5);
        v.input(3);
        v.record("conc", {0, 0, -2});
        cases.push_back({"concatenation, third index -2", v.bytes(), "Fatal NN error: load layer exception:1\n"});
    }
    {
        ModelWriter w(5);
        w.input(3);
        w.record("co2d", {0}, Bytes().i32(1).i32(1).i32(1).i32(1).code("line").i32(0).i32(0).i32(0).i32(0).i32(0));
        cases.push_back({"convolution without arrays", w.bytes(), "Fatal NN error: load layer exception:1\n"});
    }
    {
        ModelWriter w(5);
        w.input(3);
        // Counts 64, 3, 3 and 3 ask for 64 x 3 x 3 x 3 = 1728 floats with no bytes behind them.
        // The length is compared with what is left in the file, and the message names both.
        w.record("co2d", {0}, Bytes().i32(1).i32(1).i32(1).i32(1).code("line").i32(64).i32(3).i32(3).i32(3));
        cases.push_back({"weights beyond the file", w.bytes(),
                         "Array of 1728 floats is longer than the 0 bytes left in the model file\n"
                         "Fatal NN error: load layer exception:1\n"});
        ModelWriter v(5);
        v.input(3);
        // 65536 x 65536 x 3 x 3 is nine times 2^32, beyond 32-bit range, so the product must be
        // refused as oversized.
        v.record("co2d", {0}, Bytes().i32(1).i32(1).i32(1).i32(1).code("line").i32(65536).i32(65536).i32(3).i32(3));
        cases.push_back({"weight count overflows", v.bytes(),
                         "Oversized convolution weights\nFatal NN error: load layer exception:1\n"});
        ModelWriter n(5);
        n.input(3);
        n.record("co2d", {0}, Bytes().i32(1).i32(1).i32(1).i32(1).code("line").i32(1).i32(1).i32(1).i32(-3));
        cases.push_back({"negative filter size", n.bytes(),
                         "Negative size in convolution weights: -3\nFatal NN error: load layer exception:1\n"});
        ModelWriter b(5);
        b.input(3);
        // A dense block ending in bias count -1 fails on the negative array length.
        b.record("dens", {0}, Bytes().code("line").i32(1).i32(1).f32(1).i32(-1));
        cases.push_back({"negative bias count", b.bytes(),
                         "Negative array length: -1\nFatal NN error: load layer exception:1\n"});
    }
    {
        // The kernels are built for finite math: one NaN weight would
        // blacken the whole photo.
        const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
        ModelWriter w(5);
        w.input(3);
        // Three weights with NaN at position 1; the message gives that position and the array
        // length.
        w.record("co2d", {0}, Bytes().i32(1).i32(1).i32(1).i32(1).code("line").i32(1).i32(1).i32(1).i32(3)
                                  .floats({0.5f, nan, 0.5f}).i32(1).f32(0));
        cases.push_back({"NaN weight", w.bytes(),
                         "NaN at 1 of an array of 3 floats\nFatal NN error: load layer exception:1\n"});
        ModelWriter b(5);
        b.input(3);
        b.record("dens", {0}, Bytes().code("line").i32(1).i32(1).f32(1).i32(1).f32(-inf));
        cases.push_back({"infinite bias", b.bytes(),
                         "Infinity at 0 of an array of 1 floats\nFatal NN error: load layer exception:1\n"});
        ModelWriter a(5);
        a.input(3);
        // Float parameters of a blur layer are checked too, and this message carries no position.
        a.record("IIRB", {0}, Bytes().f32(2).f32(nan));
        cases.push_back({"NaN blur threshold", a.bytes(), "NaN parameter\nFatal NN error: load layer exception:1\n"});
    }
    // An activation code chooses a function of the program text: codes
    // outside the table are refused, even those OpenCL would compile.
    for (const auto& [code, shown] : std::vector<std::pair<std::string, std::string>>{
             {"tanh", "\"tanh\""}, {"0*  ", "\"0*  \""}, {std::string("\0\0\0\x01", 4), "\"\\x00\\x00\\x00\\x01\""}}) {
        // Each code goes through both the convolution and the dense reader. The message quotes the
        // code and escapes bytes that are not printable, as the fourth case shows.
        ModelWriter w(5);
        w.input(3);
        w.record("co2d", {0}, Bytes().i32(1).i32(1).i32(1).i32(1).code(code).i32(1).i32(1).i32(1).i32(3)
                                  .floats({0.5f, 0.5f, 0.5f}).i32(1).f32(0));
        cases.push_back({"unknown activation", w.bytes(),
                         "Unknown activation code " + shown + "\nFatal NN error: load layer exception:1\n"});
        ModelWriter d(5);
        d.input(3);
        d.record("dens", {0}, Bytes().code(code).i32(1).i32(1).f32(1).i32(1).f32(0));
        cases.push_back({"unknown dense activation", d.bytes(),
                         "Unknown activation code " + shown + "\nFatal NN error: load layer exception:1\n"});
    }
    {
        ModelWriter w(5);
        w.input(3);
        w.input(3);
        cases.push_back({"more outputs than layers", w.outputs({0, 1, 1}).bytes(),
                         "Fatal NN error: File corrupt: 3 output layers for 2 layers\n"});
        ModelWriter v(5);
        v.input(3);
        // Index 1 in a one-layer model, and index -1 below, both fall outside the only valid index
        // 0.
        cases.push_back({"output index out of range", v.outputs({1}).bytes(),
                         "Fatal NN error: File corrupt: output layer 1 outside the 1 layers\n"});
        ModelWriter u(5);
        u.input(3);
        cases.push_back({"negative output index", u.outputs({-1}).bytes(),
                         "Fatal NN error: File corrupt: output layer -1 outside the 1 layers\n"});
        ModelWriter l(5);
        // A layer count of 2^30 and an output count of 2^29 (536870912) are set with no data
        // behind them. The output list is measured against the file and refused rather than read.
        cases.push_back({"output count beyond the file", l.layerCountOverride(1 << 30).outputCountOverride(1 << 29).bytes(),
                         "Fatal NN error: File corrupt: 536870912 output layers do not fit the file\n"});
    }
    {
        ModelWriter w(5);
        w.input(3);
        // One record written with three declared is refused as truncated; the lenient test shows
        // that one record short is accepted.
        cases.push_back({"fewer records than declared", w.layerCountOverride(3).bytes(),
                         "Fatal NN error: Model truncated\n"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        oclErrorLog.clear();
        NNModel model;
        EXPECT_FALSE(load(model, c.bytes));
        EXPECT_EQ(log(), c.log);
        EXPECT_TRUE(model.layers.empty());
        EXPECT_EQ(model.layerCount, 0);
        EXPECT_FALSE(model.sizesCalculated);
    }
}

TEST_F(ModelReaderTest, LenientCasesAreAccepted)
{
    // An unknown op stays as a generic layer; its kernel is reported missing.
    ModelWriter unknown(5);
    unknown.input(3);
    unknown.record("zzzz", {0});
    NNModel model;
    ASSERT_TRUE(load(model, unknown.bytes()));
    // The unknown op's missing kernel is logged, yet the load succeeds and the layer keeps its raw
    // code.
    EXPECT_EQ(log(), "kernel not found zzzz\n\n");
    ASSERT_EQ(model.layers.size(), 2u);
    EXPECT_EQ(model.layers[1]->operation, fourCC("zzzz"));

    // A negative layer count reads nothing and succeeds.
    oclErrorLog.clear();
    // The layer count -1 is kept as read, with no layers and nothing logged.
    EXPECT_TRUE(load(model, Bytes().i32(-1).str()));
    EXPECT_TRUE(model.layers.empty());
    EXPECT_EQ(model.layerCount, -1);
    EXPECT_EQ(log(), "");

    // A file ending inside its last record keeps the defaults.
    ModelWriter cut(5);
    cut.input(3);
    // The maxp block stops after strides 2, so the pool size keeps its default 0.
    cut.record("maxp", {0}, Bytes().i32(2));
    ASSERT_TRUE(load(model, cut.bytes()));
    EXPECT_EQ(model.layers[1]->strides, 2);
    EXPECT_EQ(model.layers[1]->poolSize, 0);

    // One record short: the missing record reads as "none".
    ModelWriter shortByOne(5);
    shortByOne.input(3);
    // Declared count 2 with one record gives a layer 1 whose op is none.
    ASSERT_TRUE(load(model, shortByOne.layerCountOverride(2).bytes()));
    ASSERT_EQ(model.layers.size(), 2u);
    EXPECT_EQ(model.layers[1]->operation, op_none);

    // Null context or device: nothing is read or reported.
    oclErrorLog.clear();
    // Both calls share one stream. With a null context or device, the reader returns false without
    // logging anything.
    std::istringstream stream(unknown.bytes());
    EXPECT_FALSE(model.loadModelFromStream(nullptr, device(), stream));
    EXPECT_FALSE(model.loadModelFromStream(context(), nullptr, stream));
    EXPECT_EQ(log(), "");
}

TEST_F(ModelReaderTest, ParameterBlocksFillTheLayerFields)
{
    NNModel model;
    // The preset's build is serialised and read back; the indices below are layer positions in
    // that preset.
    ASSERT_TRUE(load(model, model_writer::findPreset("every-op")->build().bytes())) << log();
    ASSERT_EQ(model.layers.size(), 38u);
    EXPECT_EQ(model.inputCount, 2u);
    EXPECT_EQ(model.outputLayers, (std::vector<int32_t>{28, 33}));
    const auto& L = model.layers;
    EXPECT_EQ(L[2]->strides, 2);
    EXPECT_EQ(L[2]->activation, fourCC("relu"));
    // Layer 2 has a 3 x 3 filter with 3 input and 8 output channels, which gives 216 weights.
    EXPECT_EQ(L[2]->weights.size(), 3u * 3 * 3 * 8);
    EXPECT_EQ(L[3]->outputChannels, 8); // depw: the input channel count
    // Layer 4 keeps two arrays: 72 depthwise weights (3 x 3 x 8) and 48 pointwise ones (8 x 6),
    // and the pointwise ones get their own buffer.
    EXPECT_EQ(L[4]->weights.size(), 3u * 3 * 8);
    EXPECT_EQ(L[4]->pointwiseWeights.size(), 8u * 6);
    EXPECT_TRUE(L[4]->pointwiseBuffer);
    EXPECT_EQ(L[11]->poolSize, 2);
    EXPECT_EQ(L[19]->splitStartChannel, 1);
    EXPECT_EQ(L[19]->outputChannels, 3);
    EXPECT_EQ(L[20]->groups, 3);
    // The reader builds the subclass for this op, so the static cast below can read its maxValue.
    EXPECT_NE(dynamic_cast<const NNLayer_NonLinear*>(L[21].get()), nullptr);
    EXPECT_EQ(static_cast<NNLayer_NonLinear&>(*L[21]).maxValue, 1.0f);
    EXPECT_EQ(L[22]->floatArguments, (std::vector<float>{2.0f, 10.0f}));
    EXPECT_EQ(L[28]->floatArguments.size(), 6u);
    EXPECT_NE(dynamic_cast<const NNLayer_Concatenate*>(L[18].get()), nullptr);
    EXPECT_EQ(L[29]->shapeWidth, 4);
    EXPECT_EQ(L[29]->shapeChannels, 6);
    EXPECT_EQ(L[33]->inputChannels, 3);
    EXPECT_EQ(L[33]->outputChannels, 4);
    EXPECT_EQ(L[34]->strides, 1);
    EXPECT_EQ(L[34]->poolSize, 3);
}
