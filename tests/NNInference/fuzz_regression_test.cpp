// Replays the model files the fuzzer or a review once failed on (our own
// inputs, kept in fuzz-regressions/), and the presets the fuzzer starts from,
// through the reader, shape inference and one run: none may crash.
#include "tests/NNInference/cl_test_context.h"
#include "tests/NNInference/model_fuzz_input.h"
#include "tests/support/test_support.h"

#include "tools/model_writer/recipe.h"

#include <filesystem>

TEST_F(NNTest, FuzzRegressionInputsDoNotCrash)
{
    const std::filesystem::path folder = FUZZ_REGRESSIONS_DIR;
    int replayed = 0;
    if (std::filesystem::exists(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string bytes = testing_support::readFile(entry.path().string());
            readSizeAndRunModel(context(), device(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ++replayed;
        }
    }
    // The presets the fuzzer starts from (the bundle's networks among them)
    // run as they are.
    for (const char* name : {"every-op", "segmentationMirevo", "regression_facesize"}) {
        const std::string bytes = model_writer::findPreset(name)->build().bytes();
        EXPECT_TRUE(readSizeAndRunModel(context(), device(), reinterpret_cast<const uint8_t*>(bytes.data()),
                                        bytes.size()))
            << name;
    }
    RecordProperty("replayed", replayed);
}
