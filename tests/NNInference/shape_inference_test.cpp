/*
 * Checks that NNModel's size calculation gives every layer's image the shape the network implies,
 * and that it refuses shapes a kernel could not handle before anything runs. Networks are built
 * with ModelWriter or taken from its presets, loaded through the fixture's load or loadAndSize,
 * and sized again with setInputsSizes followed by calculateImageSizes. A refusal must leave
 * sizesCalculated false, set shapesRefused and write the exact text that log() returns, which is
 * why cases clear oclErrorLog first. One test patches a field in a bundled network's bytes to
 * probe the dilation limit and then runs the accepted model on the queue.
 */
#include "tests/NNInference/cl_test_context.h"

#include "NNInference/NNLayer_Concatenate.h"
#include "tools/model_writer/bundle_networks.h"
#include "tools/model_writer/model_writer.h"
#include "tools/model_writer/recipe.h"

#include <cstring>

using model_writer::Bytes;
using model_writer::ModelWriter;

namespace {

// Fixture that adds a per-layer shape check to NNTest's context, device, queue and log helpers.
class ShapeInference : public NNTest {
protected:
    // images holds one image per layer, indexed like layers. The ASSERT ends only this helper, and
    // each mismatch is tagged with its layer number.
    void expectShape(const NNModel& model, size_t layer, int w, int h, int c)
    {
        ASSERT_LT(layer, model.images.size());
        const NNImage& image = *model.images[layer];
        EXPECT_EQ(image.width, w) << "layer " << layer;
        EXPECT_EQ(image.height, h) << "layer " << layer;
        EXPECT_EQ(image.channels, c) << "layer " << layer;
    }
};

// Builds a convolution with a square filter; dilation and the other fields keep Conv's defaults.
// For example, conv(3, 2, 1) is a 1 × 1 filter from 3 to 2 channels.
model_writer::Conv conv(int in, int out, int filter = 3, int stride = 1)
{
    model_writer::Conv c;
    c.inputChannels = in;
    c.outputChannels = out;
    c.filterWidth = c.filterHeight = filter;
    c.stride = stride;
    return c;
}

} // namespace

TEST_F(ShapeInference, PresetsGiveTheShapesTheWriterMeant)
{
    // Each preset carries its build, its input size and one expected shape per layer, so the image
    // count is checked before the shapes are compared.
    for (const char* name : {"every-op", "stride-two-chain"}) {
        SCOPED_TRACE(name);
        const model_writer::Preset* preset = model_writer::findPreset(name);
        ASSERT_NE(preset, nullptr);
        NNModel model;
        const image_sizes input{preset->input.width, preset->input.height, preset->input.channels};
        ASSERT_TRUE(loadAndSize(model, preset->build().bytes(), input)) << log();
        EXPECT_TRUE(model.sizesCalculated);
        EXPECT_EQ(model.inputWidth, input.width);
        EXPECT_EQ(model.inputHeight, input.height);
        ASSERT_EQ(model.images.size(), preset->shapes.size());
        for (size_t i = 0; i < preset->shapes.size(); ++i)
            expectShape(model, i, preset->shapes[i].width, preset->shapes[i].height, preset->shapes[i].channels);
    }
}

TEST_F(ShapeInference, GeneralAndSubclassRules)
{
    // Up-sampling and max pooling of an odd size.
    ModelWriter w(5);
    const int in = w.input(3);
    // Layer 0 is the input, and ups2, maxp and gavg all read it as layers 1 to 3. At 7 × 5 the
    // doubling gives 14 × 10, pooling rounds the halves down to 3 × 2, and the global average
    // leaves one pixel.
    w.unary("ups2", in);
    w.maxPool(in);
    w.unary("gavg", in);
    NNModel model;
    ASSERT_TRUE(loadAndSize(model, w.bytes(), {7, 5, 3})) << log();
    expectShape(model, 1, 14, 10, 3);
    expectShape(model, 2, 3, 2, 3);
    expectShape(model, 3, 1, 1, 3);

    // Concatenation of 3 + 1 + 2 channels, and of 3 + 1; a split of 1..3.
    ModelWriter c(5);
    // Layers 1 and 2 take channels 0 to 1 and 0 to 2, giving one and two channels. Layer 3 joins 3
    // + 1 + 2 = 6 channels, layers 4 and 5 join 3 + 1 = 4, and layer 6 takes channels 1 to 3 of
    // layer 5, which is two channels.
    const int rgb = c.input(3);
    const int one = c.split(rgb, 0, 1);
    const int two = c.split(rgb, 0, 2);
    c.concat({rgb, one, two});
    c.concat({rgb, one});
    const int four = c.concat({rgb, one});
    c.split(four, 1, 3);
    ASSERT_TRUE(loadAndSize(model, c.bytes(), {5, 4, 3})) << log();
    expectShape(model, 3, 5, 4, 6);
    // inputChannels3 counts the third input's channels: 2 here, and 0 for layer 4, which has only
    // two inputs.
    const auto& three = static_cast<const NNLayer_Concatenate&>(*model.layers[3]);
    EXPECT_EQ(three.inputCount, 3);
    EXPECT_EQ(three.inputChannels3, 2);
    const auto& pair = static_cast<const NNLayer_Concatenate&>(*model.layers[4]);
    EXPECT_EQ(pair.outputChannels, 4);
    EXPECT_EQ(pair.inputChannels3, 0);
    expectShape(model, 6, 5, 4, 2);
}

TEST_F(ShapeInference, InputSizesPerNetworkInput)
{
    ModelWriter w(5);
    w.inputCount(2);
    const int a = w.input(3);
    const int b = w.input(3);
    w.binary("mult", a, b);
    NNModel model;
    // With a single size given, both network inputs take 8 × 6 × 3, so the product of the two
    // matches.
    ASSERT_TRUE(loadAndSize(model, w.bytes(), {8, 6, 3})) << log();
    expectShape(model, 1, 8, 6, 3);

    // With two sizes each input takes its own; then "mult" refuses them.
    model.setInputsSizes({{8, 6, 3}, {4, 4, 3}});
    // Sizing stops at layer 2, but the two input images already carry their own sizes, and the
    // checks below read those.
    EXPECT_FALSE(model.calculateImageSizes(context(), device(), 3, false));
    expectShape(model, 0, 8, 6, 3);
    expectShape(model, 1, 4, 4, 3);
    EXPECT_FALSE(model.sizesCalculated);
    EXPECT_EQ(log(), "Layer 2 mult refused: input 2 is 4 x 4, input 1 is 8 x 6\n");
}

TEST_F(ShapeInference, ReportsThatGoOnAndThatStop)
{
    // A convolution read for 3 channels fed with 4 is reported and sized for 4.
    ModelWriter w(5);
    const int in = w.input(4);
    // A 1 × 1 filter from 3 to 2 channels holds 3 × 2 = 6 weights, while the input's 4 channels
    // would need 8.
    model_writer::Conv c = conv(3, 2, 1);
    w.conv2d(in, c);
    NNModel model;
    // The 1 x 1 weights of 3 x 2 do not cover 4 input channels: refused.
    EXPECT_FALSE(loadAndSize(model, w.bytes(), {6, 6, 4}));
    // The mismatch report comes first, and sizing then goes on to the layer's own weight check,
    // which refuses it. inputChannels keeps the 4 that the input gave.
    EXPECT_EQ(log(), "1: co2d Convolution channels mismatch!!!\n\n"
                     "Layer 1 co2d refused: 6 weights for a 1 x 1 filter from 4 to 2 channels\n");
    EXPECT_EQ(model.layers[1]->inputChannels, 4);

    // Input 1 not connected: the earlier images stay.
    oclErrorLog.clear();
    ModelWriter n(5);
    n.input(3);
    // The relu record lists no input index, so layer 1 has nothing to read.
    n.record("relu", {});
    ASSERT_TRUE(load(model, n.bytes()));
    model.setInputsSizes({{4, 4, 3}});
    EXPECT_FALSE(model.calculateImageSizes(context(), device(), 3, false));
    EXPECT_EQ(log(), "Input not connected for layer 1\n");
    // Only the input layer's image was made before sizing stopped.
    EXPECT_EQ(model.images.size(), 1u);
}

TEST_F(ShapeInference, SecondInferenceMatchesASingleOne)
{
    const std::string bytes = model_writer::findPreset("every-op")->build().bytes();
    // twice is sized at 32 × 24 and then at 16 × 12, while once is sized only at 16 × 12. Every
    // image's size, ownership flag and element count, every colocation index and the buffer count
    // must agree, so nothing from the 32 × 24 pass may show in the result.
    NNModel twice, once;
    ASSERT_TRUE(loadAndSize(twice, bytes, {32, 24, 3})) << log();
    twice.setInputsSizes({{16, 12, 3}});
    ASSERT_TRUE(twice.calculateImageSizes(context(), device(), 3, false)) << log();
    ASSERT_TRUE(loadAndSize(once, bytes, {16, 12, 3})) << log();
    ASSERT_EQ(twice.images.size(), once.images.size());
    for (size_t i = 0; i < once.images.size(); ++i) {
        EXPECT_EQ(twice.images[i]->size(), once.images[i]->size()) << i;
        EXPECT_EQ(twice.images[i]->ownsBuffer, once.images[i]->ownsBuffer) << i;
        EXPECT_EQ(twice.images[i]->elementCount, once.images[i]->elementCount) << i;
        EXPECT_EQ(twice.layers[i]->colocationIndex, once.layers[i]->colocationIndex) << i;
    }
    EXPECT_EQ(twice.bufferCount, once.bufferCount);
}

// Each row: a network the kernels would overrun, and the reason given.
TEST_F(ShapeInference, SizesAKernelWouldOverrunAreRefused)
{
    // Each case holds one network, its single input size, and the exact log that its refusal must
    // write.
    struct Case {
        const char* name;
        ModelWriter writer;
        image_sizes input;
        std::string log;
    };
    std::vector<Case> cases;
    // Returns a writer whose layer 0 is one input of the given channels, so the layer under test
    // is layer 1 and reads index 0.
    auto start = [](int channels = 3) {
        ModelWriter w(5);
        w.input(channels);
        return w;
    };
    {
        ModelWriter w = start();
        // The raw co2d record holds 18 weights, which fit a 3 × 3 filter from 1 to 2 channels; 3
        // input channels would need 54.
        w.record("co2d", {0}, Bytes().i32(1).i32(1).i32(1).i32(1).code("line").i32(2).i32(3).i32(3).i32(1)
                                  .floats(std::vector<float>(18, 0.0f)).i32(2).floats({0, 0}));
        cases.push_back({"co2d weights for 1 input channel, input has 3", std::move(w), {8, 8, 3},
                         "1: co2d Convolution channels mismatch!!!\n\n"
                         "Layer 1 co2d refused: 18 weights for a 3 x 3 filter from 3 to 2 channels\n"});
    }
    {
        ModelWriter w = start();
        // Here 108 weights fit 3 × 3 × 3 × 4, but only two bias values follow for the 4 outputs.
        w.record("co2d", {0}, Bytes().i32(1).i32(1).i32(1).i32(1).code("line").i32(4).i32(3).i32(3).i32(3)
                                  .floats(std::vector<float>(108, 0.0f)).i32(2).floats({0, 0}));
        cases.push_back({"co2d with fewer biases than outputs", std::move(w), {8, 8, 3},
                         "Layer 1 co2d refused: 2 biases for 4 channels\n"});
    }
    {
        ModelWriter w = start();
        model_writer::Conv c = conv(1, 1);
        // These are depth-wise weights for one channel, 9 in a 3 × 3 filter, while the 3 input
        // channels need 27.
        w.depthwise(0, c);
        cases.push_back({"depw weights for 1 channel", std::move(w), {8, 8, 3},
                         "1: depw Convolution channels mismatch!!!\n\n"
                         "Layer 1 depw refused: 9 weights for a 3 x 3 filter over 3 channels\n"});
    }
    {
        ModelWriter w = start();
        model_writer::Separable s;
        s.inputChannels = 1;
        s.outputChannels = 2;
        w.separable(0, s);
        cases.push_back({"sepa weights for 1 channel", std::move(w), {8, 8, 3},
                         "1: sepa Convolution channels mismatch!!!\n\n"
                         "Layer 1 sepa refused: 9 depth-wise weights for a 3 x 3 filter over 3 channels\n"});
    }
    {
        // 1025 is above 1024 and 1025 mod 4 = 1, so neither allowed case holds.
        ModelWriter w = start(1025);
        model_writer::Separable s;
        s.inputChannels = 1025;
        s.filterWidth = s.filterHeight = 1;
        w.separable(0, s);
        cases.push_back({"sepa scalar mode above 1024 channels", std::move(w), {2, 2, 1025},
                         "Layer 1 sepa refused: 1025 input channels: at most 1024 unless a multiple of 4\n"});
    }
    {
        ModelWriter w = start();
        model_writer::Conv c = conv(3, 2);
        c.dilation = 0;
        w.conv2d(0, c);
        cases.push_back({"dilation 0", std::move(w), {8, 8, 3}, "Layer 1 co2d refused: dilation 0 below 1\n"});
        ModelWriter far = start();
        // 0x7FFFFFFF is the largest int, 2147483647, and at 8 × 8 pixels the offsets it gives
        // leave the int range.
        c.dilation = 0x7FFFFFFF;
        far.conv2d(0, c);
        cases.push_back({"dilation beyond the int range", std::move(far), {8, 8, 3},
                         "Layer 1 co2d refused: dilation 2147483647 of a 3 x 3 filter over 8 x 8 pixels reaches "
                         "beyond the kernels' int offsets\n"});
        ModelWriter s = start();
        // The fourth argument of conv is the stride.
        s.conv2d(0, conv(3, 2, 3, -1));
        cases.push_back({"stride -1", std::move(s), {8, 8, 3}, "Layer 1 co2d refused: stride -1 below 1\n"});
        ModelWriter m = start();
        // The second argument is the stride, and only 2 is taken.
        m.maxPool(0, 1);
        cases.push_back({"maxp stride 1", std::move(m), {8, 8, 3},
                         "Layer 1 maxp refused: max pooling with stride 1 (only 2 is supported)\n"});
    }
    {
        ModelWriter w = start();
        model_writer::Dense d;
        // An input of 4 × 4 × 3 holds 48 values, fewer than the 100 the layer reads.
        d.inputs = 100;
        d.outputs = 2;
        w.dense(0, d);
        cases.push_back({"dens reads more than its input", std::move(w), {4, 4, 3},
                         "Layer 1 dens refused: reads 100 values of an input of 48\n"});
    }
    {
        ModelWriter w = start();
        const int one = w.split(0, 0, 1);
        w.binary("subt", 0, one);
        cases.push_back({"subt with a narrower input 2", std::move(w), {8, 8, 3},
                         "Layer 2 subt refused: input 2 has 1 channels, the kernel reads 3\n"});
        ModelWriter x = start();
        // Joining the input with itself gives 6 channels. The add code is four characters ending
        // in a space, hence the two spaces before "refused".
        const int wide = x.concat({0, 0});
        x.binary("add", 0, wide);
        cases.push_back({"add with a wider input 2", std::move(x), {8, 8, 3},
                         "Layer 2 add  refused: input 2 has 6 channels, input 1 has 3\n"});
        ModelWriter m = start();
        const int two = m.split(0, 0, 2);
        m.mix2(0, two, {});
        cases.push_back({"Mix2 with two channels", std::move(m), {8, 8, 3},
                         "Layer 2 Mix2 refused: input 2 has 2 channels, the kernel reads 3\n"});
        ModelWriter four = start(4);
        // Both inputs have 4 channels; the message names input 1, so input 1 is checked before
        // input 2.
        four.mix2(0, four.unary("relu", 0), {});
        cases.push_back({"Mix2 of four-channel images", std::move(four), {8, 8, 4},
                         "Layer 2 Mix2 refused: input 1 has 4 channels, the kernel reads 3\n"});
        ModelWriter g = start();
        // Pooling halves 8 × 8 to 4 × 4, so the two inputs differ only in size.
        const int small = g.maxPool(0);
        g.binary("mult", 0, small);
        cases.push_back({"mult of two sizes", std::move(g), {8, 8, 3},
                         "Layer 2 mult refused: input 2 is 4 x 4, input 1 is 8 x 8\n"});
        ModelWriter a = start();
        const int half = a.maxPool(0);
        // The same size mismatch under add is reported with a different message, yet it still
        // counts as a shape refusal.
        a.binary("add", 0, half);
        cases.push_back({"add of two sizes", std::move(a), {8, 8, 3}, "Image sizes mismatch 2\n"});
        ModelWriter c = start();
        const int quarter = c.maxPool(0);
        c.concat({0, 0, quarter});
        cases.push_back({"conc third input of another size", std::move(c), {8, 8, 3},
                         "Layer 2 conc refused: input 3 is 4 x 4, input 1 is 8 x 8\n"});
        ModelWriter s = start();
        // A raw add record that lists only input 0.
        s.record("add ", {0});
        cases.push_back({"add without input 2", std::move(s), {8, 8, 3},
                         "Layer 1 add  refused: second input not connected\n"});
    }
    {
        ModelWriter w = start();
        // A channel range runs from the first index to the second, so 2 to 4 reaches past the last
        // channel (2) of a 3-channel input.
        w.split(0, 2, 4);
        cases.push_back({"spli beyond the channels", std::move(w), {8, 8, 3},
                         "Layer 1 spli refused: channels 2 to 4 of an input with 3 channels\n"});
        ModelWriter e = start();
        // The range 2 to 2 holds no channel.
        e.split(0, 2, 2);
        cases.push_back({"spli empty", std::move(e), {8, 8, 3},
                         "Layer 1 spli refused: channels 2 to 2 of an input with 3 channels\n"});
        ModelWriter n = start();
        // A start of -1 lies before the first channel.
        n.split(0, -1, 1);
        cases.push_back({"spli from -1", std::move(n), {8, 8, 3},
                         "Layer 1 spli refused: channels -1 to 1 of an input with 3 channels\n"});
    }
    {
        model_writer::GroupNorm norm;
        // norm is reused, and each writer takes its fields as they are at that point: first 0
        // groups, then 2 groups that 3 channels cannot fill evenly, then 1 group with scales for 2
        // channels.
        norm.groups = 0;
        ModelWriter w = start();
        w.groupNorm(0, norm);
        cases.push_back({"grpn without groups", std::move(w), {8, 8, 3}, "Layer 1 grpn refused: 0 groups\n"});
        norm.groups = 2;
        ModelWriter d = start();
        d.groupNorm(0, norm);
        cases.push_back({"grpn channels not divisible", std::move(d), {8, 8, 3},
                         "Layer 1 grpn refused: 3 channels do not divide into 2 groups\n"});
        norm.groups = 1;
        norm.channels = 2;
        ModelWriter c = start();
        c.groupNorm(0, norm);
        cases.push_back({"grpn for other channels", std::move(c), {8, 8, 3},
                         "1: grpn Convolution channels mismatch!!!\n\n"
                         "Layer 1 grpn refused: 2 scales and 2 offsets for an input with 3 channels\n"});
    }
    {
        ModelWriter w = start();
        // A second input layer, while setInputsSizes below is given only one size.
        w.input(3);
        cases.push_back({"second input layer without a size", std::move(w), {8, 8, 3},
                         "Layer 1 inpu refused: no input size for network input 1 (1 given)\n"});
        ModelWriter r = start();
        // The reshape asks for 8 × 8 × 4 = 256 values, against the input's 8 × 8 × 3 = 192.
        r.reshape(0, 8, 8, 4);
        cases.push_back({"Resh larger than its input", std::move(r), {8, 8, 3},
                         "Layer 1 Resh refused: target shape of 256 values is larger than its input of 192\n"});
        ModelWriter t = start();
        const int empty = t.split(0, 0, 1);
        // The reshape to 0 × 0 × 0 at layer 2 is refused, and the log holds nothing about the tile
        // at layer 3: sizing stops at the first refusal.
        t.tile(t.reshape(empty, 0, 0, 0), 4, 4, 1);
        cases.push_back({"Tile of an empty image", std::move(t), {8, 8, 3},
                         "Layer 2 Resh refused: output of 0 x 0 x 0\n"});
    }
    {
        ModelWriter w = start();
        const int one = w.split(0, 0, 1);
        // Both layers read a one-channel image, yet only layer 2, the bilateral one, appears in
        // the log.
        w.bilateral(one, 1.0f, 1.0f);
        w.saturation(one, 1.0f);
        cases.push_back({"Bila on one channel", std::move(w), {8, 8, 3},
                         "Layer 2 Bila refused: input has 1 channels, the kernel reads 3\n"});
        ModelWriter s = start();
        s.saturation(s.split(0, 0, 2), 1.0f);
        cases.push_back({"Satu on two channels", std::move(s), {8, 8, 3},
                         "Layer 2 Satu refused: input has 2 channels, the kernel reads 3\n"});
    }
    {
        // This preset holds an ideM layer that sizing does not know. The unknown-layer line is
        // logged, and the output, left at 0 channels, is then refused.
        ModelWriter w = model_writer::findPreset("unshaped-ops")->build();
        cases.push_back({"ideM without a shape", std::move(w), {8, 8, 3},
                         "NNModel Unknown layer in calculateImageSizes\n"
                         "Layer 1 ideM refused: output has 0 channels, the kernel writes 3\n"});
    }
    {
        ModelWriter w = start();
        // 65536 × 65536 = 2^32 elements, more than 32-bit indices can count.
        w.tile(0, 65536, 65536, 1);
        cases.push_back({"Tile beyond 32-bit indices", std::move(w), {8, 8, 3},
                         "Layer 1 Tile refused: output of 65536 x 65536 x 1\n"});
        ModelWriter n = start();
        n.tile(0, 4, -4, 1);
        cases.push_back({"Tile of negative height", std::move(n), {8, 8, 3},
                         "Layer 1 Tile refused: output of 4 x -4 x 1\n"});
        ModelWriter z = start();
        // A zero layer asking for -3 channels.
        z.zero(-3);
        z.inputCount(2);
        cases.push_back({"zero of negative channels", std::move(z), {8, 8, 3},
                         "Layer 1 zero refused: output of 8 x 8 x -3\n"});
    }
    {
        // Halving leaves nothing of a 1-pixel side: a buffer of no bytes the
        // driver refuses, which must not pass for a failing device.
        for (const image_sizes input : {image_sizes{1, 1, 3}, image_sizes{1, 9, 3}, image_sizes{9, 1, 3}}) {
            ModelWriter w = start();
            w.avgPool(0, 2, 2);
            // The expected sides follow integer halving, where 1 / 2 = 0, so {1, 9, 3} expects 0 x
            // 4 x 3 and {9, 1, 3} expects 4 x 0 x 3.
            cases.push_back({"avg2 of a 1-pixel side", std::move(w), input,
                             "Layer 1 avg2 refused: output of " + std::to_string(input.width / 2) + " x " +
                                 std::to_string(input.height / 2) + " x 3\n"});
        }
    }
    // Each case loads its own model, and oclErrorLog is cleared first so that log() compares only
    // this case's text.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        oclErrorLog.clear();
        NNModel model;
        ASSERT_TRUE(load(model, c.writer.bytes())) << log();
        // A previous successful sizing must not survive the refusal.
        model.sizesCalculated = true;
        model.setInputsSizes({c.input});
        // The case's own channel count is passed along with its single size.
        EXPECT_FALSE(model.calculateImageSizes(context(), device(), c.input.channels, false));
        EXPECT_FALSE(model.sizesCalculated);
        // shapesRefused marks this failure as a refusal of the shapes rather than a device
        // failure.
        EXPECT_TRUE(model.shapesRefused) << "no other device would take it";
        EXPECT_EQ(log(), c.log);
    }
}

// The bundle's face-size network with its convolution's dilation (the 32-bit
// field at byte 148 of the file) damaged: every tap but the centre lies far
// outside the image, and a dilation whose offsets leave the int range of the
// kernel's arithmetic is refused; the largest one that stays inside runs.
TEST_F(ShapeInference, DamagedDilationOfTheFaceSizeNetwork)
{
    // The test keeps a copy of the network's bytes and overwrites the dilation in it directly.
    std::string bytes = model_writer::faceSizeNetwork().bytes();
    int32_t stored = 0;
    // memcpy reads the field at any alignment. The value 1, together with the co2d code at byte
    // 132, confirms the offset before it is overwritten.
    std::memcpy(&stored, bytes.data() + 148, sizeof stored);
    ASSERT_EQ(stored, 1) << "byte 148 is the convolution's dilation";
    ASSERT_EQ(bytes.substr(132, 4), "co2d");

    constexpr int kSide = 256;
    struct Case {
        int32_t dilation;
        bool accepted;
    };
    // Half the 3 x 3 filter times the dilation, plus the side and the stride
    // of 2, must not pass 2^31 - 1.
    for (const Case c : {Case{0x7FFFFFFF, false}, Case{0x7FFFFFFF - kSide - 2 + 1, false},
                         Case{0x7FFFFFFF - kSide - 2, true}}) {
        // Half of a 3-wide filter is 1, so the limit is 1 × d + 256 + 2 ≤ 2147483647, which gives
        // d ≤ 2147483389 = 0x7FFFFFFF - 256 - 2. That value is accepted, while one above it and
        // the largest int are refused.
        SCOPED_TRACE(c.dilation);
        // Every case writes the same four bytes, so reusing bytes leaves no earlier dilation
        // behind.
        std::memcpy(bytes.data() + 148, &c.dilation, sizeof c.dilation);
        oclErrorLog.clear();
        NNModel model;
        ASSERT_TRUE(load(model, bytes)) << log();
        model.setInputsSizes({{kSide, kSide, 3}});
        EXPECT_EQ(model.calculateImageSizes(context(), device(), 3, false), c.accepted) << log();
        if (!c.accepted) {
            EXPECT_EQ(log(), "Layer 1 co2d refused: dilation " + std::to_string(c.dilation) +
                                 " of a 3 x 3 filter over 256 x 256 pixels reaches beyond the kernels' int offsets\n");
            // Refused cases end here, and only the accepted dilation is run.
            continue;
        }
        // The samples are a uniform 0.5; the run only has to succeed, and its output values are
        // not checked.
        const std::vector<float> pixels(size_t(kSide) * kSide * 3, 0.5f);
        EXPECT_TRUE(model.processImage(queue(), pixels.data(), false)) << log();
        // Launches return at once: the run is over only when the queue is.
        EXPECT_EQ(clFinish(queue()), CL_SUCCESS);
    }
}
