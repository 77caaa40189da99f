/*
 * Checks the model writer's byte encoding and its header forms. It covers the Bytes builder's
 * little-endian numbers and four-character codes, the header ModelWriter gives a bare file and a
 * version-5 file, and that a JSON recipe yields the same bytes as the matching typed calls. It
 * also checks that the command-line tool writes each preset and a recipe byte for byte as the
 * library does.
 */
#include "tools/model_writer/recipe.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using model_writer::Bytes;
using model_writer::ModelWriter;

TEST(ModelWriter, BytesInReadingOrderAndHeaderForms)
{
    // "co2d" is followed by -2 as fe ff ff ff and 1.0f as 00 00 80 3f, twelve bytes in all. The
    // length is given because the text holds NUL bytes.
    EXPECT_EQ(Bytes().code("co2d").i32(-2).f32(1.0f).str(),
              std::string("co2d\xfe\xff\xff\xff\x00\x00\x80\x3f", 12));
    // A code shorter than four characters is padded with a space.
    EXPECT_EQ(Bytes().code("add").str(), "add ");

    ModelWriter bare;
    bare.bare().input(3);
    // Layer count, ten inputs of -1, the code; no channel field before version 4.
    EXPECT_EQ(bare.bytes(), Bytes().i32(1).raw(std::string(40, '\xff')).code("inpu").str());

    ModelWriter v5(5);
    v5.timestamp(7).inputCount(2).outputs({0}).input(4);
    v5.padding(8);
    // The version-5 header reads NNin, the version, timestamp 7, input count 2 and three zero
    // words, then 1, 1, 0 and LAYS before the first layer. padding(8) appends eight zero bytes at
    // the end.
    const std::string expected = Bytes()
                                     .code("NNin").i32(5).u32(7).u32(2).u32(0).u32(0).u32(0)
                                     .i32(1).i32(1).i32(0).code("LAYS")
                                     .raw(std::string(40, '\xff')).code("inpu").i32(4)
                                     .raw(std::string(8, '\0'))
                                     .str();
    EXPECT_EQ(v5.bytes(), expected);
}

TEST(ModelWriter, RecipeMatchesTypedCalls)
{
    const auto recipe = nlohmann::json::parse(R"({
        "version": 4, "timestamp": 3, "inputCount": 1,
        "layers": [
            {"op": "inpu", "channels": 3},
            {"op": "co2d", "input": 0, "outputChannels": 2, "inputChannels": 3, "filterWidth": 1,
             "filterHeight": 1, "activation": "sigm", "weights": [1, 2, 3, 4, 5, 6], "biases": [0.5, -0.5]},
            {"op": "IIRB", "input": 1, "k": 3, "threshold": 0.025},
            {"op": "add", "inputs": [1, 2]}
        ]})");
    ModelWriter typed(4);
    typed.timestamp(3);
    const int in = typed.input(3);
    model_writer::Conv conv;
    conv.outputChannels = 2;
    conv.filterWidth = conv.filterHeight = 1;
    conv.activation = "sigm";
    conv.weights = std::vector<float>{1, 2, 3, 4, 5, 6};
    conv.biases = std::vector<float>{0.5f, -0.5f};
    // The typed call sets no input channel count; the recipe gives 3 for it, and the bytes still
    // must match.
    const int c = typed.conv2d(in, conv);
    typed.binary("add", c, typed.iirBlur("IIRB", c, 3.0f, 0.025f));
    EXPECT_EQ(model_writer::writerFromRecipe(recipe).bytes(), typed.bytes());

    // Arrays of the wrong length are refused rather than written misaligned.
    conv.weights = std::vector<float>{1, 2};
    // Two weights fall short of the 1 x 1 x 3 x 2 = 6 that the layer needs.
    EXPECT_THROW(typed.conv2d(in, conv), std::invalid_argument);
}

TEST(ModelWriter, CommandLineWritesPresetsAndRecipes)
{
    using testing_support::runProgram;
    testing_support::TempDir dir;
    const std::string tool = MODEL_WRITER_PATH;
    for (const model_writer::Preset& preset : model_writer::presets()) {
        const std::string out = dir.file(preset.name + ".cnn");
        const testing_support::ProgramRun run = runProgram({tool, "--preset", preset.name, "-o", out});
        ASSERT_EQ(run.status, 0) << preset.name << ": " << run.output;
        // Each preset the tool writes must equal what the same preset builds in the library.
        EXPECT_EQ(testing_support::readFile(out), preset.build().bytes()) << preset.name;
    }
    testing_support::writeFile(dir.file("r.json"), R"({"version": 5, "layers": [{"op": "inpu"}, {"op": "relu", "input": 0}]})");
    const testing_support::ProgramRun recipe = runProgram({tool, dir.file("r.json"), "-o", dir.file("r.cnn")});
    ASSERT_EQ(recipe.status, 0) << recipe.output;
    ModelWriter w(5);
    // The recipe's "inpu" names no channels, so its match with input(3) shows that 3 is taken when
    // none are given.
    w.unary("relu", w.input(3));
    EXPECT_EQ(testing_support::readFile(dir.file("r.cnn")), w.bytes());
    // An unknown preset name must end the tool with a status that is not 0.
    const testing_support::ProgramRun unknown = runProgram({tool, "--preset", "no-such", "-o", dir.file("x")});
    EXPECT_NE(unknown.status, 0) << unknown.output;
}
