// Small helpers of the kernel tables: seeded test data, comparison against a
// reference with the first mismatch spelt out, and a batch that gathers a
// table's specialised kernels into one program.
#pragma once

#include "tests/NNInference/kernel_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kernel_testing {

// One process-wide harness: the context and the built programs outlive the
// single test that a test process runs.
KernelHarness& harness();

inline std::vector<float> randomValues(size_t count, unsigned seed, float lo = -1.0f, float hi = 1.0f)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(lo, hi);
    std::vector<float> values(count);
    for (float& v : values)
        v = distribution(generator);
    return values;
}

// The macros of a kernel that keeps its channel count: `channels` in and out,
// over a source of `width` x `height` pixels.
inline KernelMacros sameChannelMacros(int channels, int width, int height)
{
    KernelMacros m;
    m.inputChannels = channels;
    m.outputChannels = channels;
    m.sourceWidth = width;
    m.sourceHeight = height;
    return m;
}

// Every value within `tolerance` of the reference, relative to the larger of
// 1 and the reference's magnitude.
inline ::testing::AssertionResult closeTo(const std::vector<float>& got, const std::vector<float>& want,
                                          float tolerance)
{
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "size " << got.size() << " instead of " << want.size();
    for (size_t i = 0; i < got.size(); i++) {
        const float allowed = tolerance * std::max(1.0f, std::fabs(want[i]));
        if (!(std::fabs(got[i] - want[i]) <= allowed))
            return ::testing::AssertionFailure()
                   << "value " << i << " is " << got[i] << ", expected " << want[i] << " (tolerance " << allowed << ")";
    }
    return ::testing::AssertionSuccess();
}

// Collects the specialised kernels of a table under the names k0, k1, ...;
// rows whose specialised texts are equal share one kernel, so a text without
// placeholders is compiled once for the whole table.
class KernelBatch {
public:
    std::string add(const char* text, const KernelMacros& macros, bool fixStrideOrigin = false,
                    const std::string& word = "")
    {
        const std::string key = specialise(text, "KERNEL_UNDER_TEST", macros, fixStrideOrigin, word);
        auto found = names_.find(key);
        if (found != names_.end())
            return found->second;
        const std::string name = "k" + std::to_string(names_.size());
        texts_ += specialise(text, name, macros, fixStrideOrigin, word);
        names_.emplace(key, name);
        return name;
    }
    const std::string& texts() const { return texts_; }

private:
    std::string texts_;
    std::map<std::string, std::string> names_;
};

} // namespace kernel_testing

// Builds the batch in the process-wide harness or fails the test with the log.
#define ASSERT_BATCH_BUILDS(batch)                                                                                   \
    do {                                                                                                              \
        ASSERT_TRUE(::kernel_testing::harness().ready()) << ::kernel_testing::harness().error();                      \
        ASSERT_TRUE(::kernel_testing::harness().build((batch).texts())) << ::kernel_testing::harness().error();       \
    } while (0)
