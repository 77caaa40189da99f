// The product's plug-in and its bundle network on the sample portrait: the
// filter entry through the test host gives what the exported
// processImageFromArray gives on the same pixels, within one level.
#include "tests/support/test_support.h"
#include "tools/corvalle_retouch/plugin_library.h"
#include "tools/filter_host/document_files.h"
#include "tools/filter_host/filter_host.h"
#include "tools/filter_host/plugin_entry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(FilterOnTheSample, EqualsTheExportedArrayProcessingWithinOneLevel)
{
    // An empty path means no portrait is available, so the test skips rather than fails.
    const std::string sample = testing_support::samplePortrait();
    if (sample.empty())
        GTEST_SKIP() << "the sample portrait could not be fetched (scripts/fetch-sample needs apt-get download)";
    std::string error;
    std::optional<filter_host::TestDocument> document =
        filter_host::loadDocument(sample, filter_host::DocumentOptions(), error);
    ASSERT_TRUE(document) << error;
    // Copied before the host run, because the host writes its output into *document; the copy
    // supplies both the array input and the unchanged reference.
    const filter_host::TestDocument original = *document;
    const int width = document->width;
    const int height = document->height;

    // The same pixels as the exported interface takes them: RGBA floats.
    std::vector<float> rgba(size_t(width) * size_t(height) * 4, 1.0f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (size_t c = 0; c < 3; ++c)
                rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + c] =
                    float(original.colour[c].sample(x, y)) / 255.0f;

    std::unique_ptr<PluginLibrary> library = PluginLibrary::open(CORVALLE_PLUGIN_PATH, error);
    ASSERT_NE(library, nullptr) << error;
    CorvalleInstance* instance = library->createInstance();
    ASSERT_NE(instance, nullptr);
    // The array is processed in place, so afterwards rgba holds the exported path's result that
    // the host run is compared against.
    const int processed = library->processImageFromArray(instance, rgba.data(), uint32_t(width),
                                                         uint32_t(height), 0, false, nullptr, 1.0f, 0.0f);
    // Cleared before the result is asserted, so a failing call still releases the instance when
    // ASSERT returns from the test.
    library->clearInstance(instance);
    ASSERT_EQ(processed, CORVALLE_DONE);

    const PluginEntryProc entry = filter_host::openFilterPlugin(CORVALLE_PLUGIN_PATH, error);
    ASSERT_NE(entry, nullptr) << error;
    // The host runs the filter on *document itself, so afterwards its colour planes hold the
    // plug-in's output.
    filter_host::FilterHost host(entry, *document, filter_host::HostSetup());
    ASSERT_EQ(host.runFlow(filter_host::Flow::repeat).result, 0);

    int largest = 0;
    int changed = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (size_t c = 0; c < 3; ++c) {
                const float value = rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + c];
                // The float is clamped to 0..1, scaled by 255 and rounded half up: 0.5 gives 128
                // and 1.2 gives 255.
                const int expected = int(std::min(std::max(value, 0.0f), 1.0f) * 255.0f + 0.5f);
                const int got = int(document->colour[c].sample(x, y));
                largest = std::max(largest, std::abs(got - expected));
                // Counts samples the host run altered, so a run that left the portrait alone fails
                // even if both paths agree.
                changed += got != int(original.colour[c].sample(x, y));
            }
    EXPECT_LE(largest, 1);
    EXPECT_GT(changed, 1000) << "the portrait was not retouched";
}

} // namespace
