// Replays the model files the fuzzer once failed on (our own inputs, kept in
// fuzz-regressions/), and the every-op preset, through the reader and shape
// inference: none may crash.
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
            readAndSizeModel(context(), device(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ++replayed;
        }
    }
    const std::string every = model_writer::findPreset("every-op")->build().bytes();
    EXPECT_TRUE(readAndSizeModel(context(), device(), reinterpret_cast<const uint8_t*>(every.data()), every.size()));
    RecordProperty("replayed", replayed);
}
