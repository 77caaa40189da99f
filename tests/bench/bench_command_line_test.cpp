// The benchmarks as a user starts them: what they do not take ends them at
// once with the usage line (status 2) or the reason (status 1), before any
// long measurement; and a real portrait of any shape is measured.
#include "bench/bench_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

using testing_support::TempDir;

struct Refusal {
    std::vector<std::string> arguments; // the program first
    int status;
    std::string says; // part of what the program writes
    std::optional<std::string> benchRetouch = std::nullopt;
};

void expectRefusals(const std::vector<Refusal>& cases)
{
    for (const Refusal& c : cases) {
        const testing_support::ScopedEnv overrides("BENCH_RETOUCH", c.benchRetouch);
        const testing_support::ProgramRun run = testing_support::runProgram(c.arguments);
        std::string line;
        for (const std::string& argument : c.arguments)
            line += argument + " ";
        SCOPED_TRACE(line + (c.benchRetouch ? "with BENCH_RETOUCH=" + *c.benchRetouch : std::string()));
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
}

TEST(BenchCommandLine, BenchTilesRefusesWhatItDoesNotTake)
{
    const std::string tiles = BENCH_TILES_PATH;
    expectRefusals({
        {{tiles, "--help"}, 0, "usage: bench_tiles"},
        {{tiles, "--k", "0"}, 2, "--k takes a whole number from 1 to 25"},
        {{tiles, "--k", "26"}, 2, "--k takes a whole number from 1 to 25"},
        {{tiles, "--network", "no-such-network.cnn"}, 2, "--network is bundle, reference or a model file"},
        {{tiles, "--runs", "abc"}, 2, "--runs takes a whole number"},
        {{tiles, "--runs"}, 2, "--runs needs a value"},
        {{tiles, "--k", "2", "--typo"}, 2, "unknown option \"--typo\""},
    });
}

TEST(BenchCommandLine, BenchKernelsRefusesWhatItDoesNotTake)
{
    const std::string kernels = BENCH_KERNELS_PATH;
    expectRefusals({
        {{kernels, "--help"}, 0, "usage: bench_kernels"},
        {{kernels, "0"}, 2, "usage: bench_kernels"},
        {{kernels, "5x"}, 2, "not \"5x\""},
        {{kernels, "3", "4"}, 2, "one argument at most"},
    });
}

TEST(BenchCommandLine, EngineBenchmarksRefuseWhatTheyDoNotTake)
{
    const std::string output = BENCH_OUTPUT_PATH;
    expectRefusals({
        {{output, "--help"}, 0, "usage: bench_output [--runs N]"},
        {{output, "--runs", "abc"}, 2, "--runs takes a whole number from 1"},
        {{output, "--frames", "3"}, 2, "usage: bench_output"},
    });
}

TEST(BenchCommandLine, BenchRetouchQualityRefusesWhatItCannotMeasure)
{
    const std::string quality = BENCH_RETOUCH_QUALITY_PATH;
    TempDir dir;
    testing_support::writeFile(dir.file("file"), "not a folder");
    testing_support::writeFile(dir.file("empty.png"), "");
    expectRefusals({
        {{quality, "--help"}, 0, "usage: bench_retouch_quality"},
        {{quality, "--class", "9"}, 2, "--class is 1 (close-up), 2 (half-length) or 3 (full-length)"},
        {{quality, "--class", "x"}, 2, "--class is 1"},
        {{quality, "--quick", "--typo"}, 2, "unknown option \"--typo\""},
        {{quality, "--sample"}, 2, "--sample needs a value"},
        {{quality, "--sample-only"}, 2, "--sample-only needs --sample PNG"},
        {{quality, "--sample", "/nonexistent.png", "--sample-only"}, 1, "cannot read the sample /nonexistent.png"},
        {{quality, "--sample", dir.file("empty.png"), "--sample-only"}, 1, "cannot read the sample"},
        {{quality, "--quick", "--crops", dir.file("file/crops")}, 1, "cannot make the crops folder"},
        {{quality, "--quick", "--crops", dir.file("file")}, 1, "cannot make the crops folder"},
        {{quality, "--quick"}, 2, "BENCH_RETOUCH: \"abc\" is not a number", "share=abc"},
        {{quality, "--quick"}, 2, "no parameter is named \"shaer\"; the names are gateRadius share", "shaer=1.4"},
        {{quality, "--quick"}, 2, "bigWide takes a whole number", "share=1.4,bigWide=4.5"},
        {{quality, "--quick"}, 2, "\"share\" is not name=value", "share"},
    });
}

// A W x H portrait-like PNG (a skin-toned ellipse with texture and spots on a
// graded background).
void writePortrait(const std::string& path, int width, int height)
{
    std::vector<unsigned char> bytes(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float p[3];
            bench_support::syntheticPortraitPixel(x, y, width, height, p);
            for (int c = 0; c < 3; ++c)
                bytes[(size_t(y) * width + x) * 3 + c] = (unsigned char)(std::clamp(p[c], 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    ASSERT_EQ(lodepng::encode(path, bytes, unsigned(width), unsigned(height), LCT_RGB), 0u);
}

// A wide and a tall sample are each measured whole: at their own size and
// enlarged to 2048 px on the long side with their shape, with no change
// larger than the network's correction can make (a tall one measured as the
// square of its width counted the rest of it as changed by 255 levels, a
// wide one read past its pixels), and the crop named by the sample's size.
TEST(BenchCommandLine, BenchRetouchQualityMeasuresASampleOfAnyShape)
{
    struct Shape {
        int width, height;
        std::string enlarged; // the size of the blotchy variant
    };
    for (const Shape& shape : {Shape{96, 60, "2048 x 1280"}, Shape{60, 96, "1280 x 2048"}}) {
        const std::string size = std::to_string(shape.width) + "x" + std::to_string(shape.height);
        SCOPED_TRACE(size);
        TempDir dir;
        writePortrait(dir.file("sample.png"), shape.width, shape.height);
        const testing_support::ProgramRun run = testing_support::runProgram(
            {BENCH_RETOUCH_QUALITY_PATH, "--quick", "--sample", dir.file("sample.png"), "--sample-only", "--crops",
             dir.file("crops")});
        EXPECT_EQ(run.status, 0) << run.output;
        const std::regex retouch("retouch at ([^(]+) px .*largest ([0-9.]+) levels");
        std::vector<std::string> sizes;
        for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), retouch);
             it != std::sregex_iterator(); ++it) {
            sizes.push_back((*it)[1]);
            // The network's correction is bounded well below this.
            EXPECT_LT(std::stod((*it)[2]), 64.0) << (*it)[0];
        }
        EXPECT_EQ(sizes, (std::vector<std::string>{std::to_string(shape.width) + " x " + std::to_string(shape.height),
                                                    shape.enlarged}))
            << run.output;
        EXPECT_TRUE(testing_support::fileExists(dir.file("crops/sample_face_" + size + ".png"))) << run.output;
        EXPECT_TRUE(testing_support::fileExists(dir.file("crops/sample_face_2048_blotchy.png"))) << run.output;
    }
}

} // namespace
