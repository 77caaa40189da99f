// Separate instances on separate threads, as the exported header promises:
// the first instances of a process made from several threads at once, and
// arrays retouched by several instances at once, each with the result the
// same call gives alone; a call made from inside another instance's progress
// callback fails with its reason. Each case runs in a forked child, a fresh process
// for OpenCL (the test process itself makes no OpenCL call).
#include "tests/NNInference/child_check.h"
#include "tests/filter/plugin_test_images.h"
#include "tests/support/test_support.h"
#include "tests/support/wide_paths.h"
#include "tools/corvalle_retouch/plugin_library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_support::runInChild;
using testing_support::widePath;

// Runs body(i) on `count` threads that start together.
void onThreadsAtOnce(int count, const std::function<void(int)>& body)
{
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < count)
                std::this_thread::yield();
            body(i);
        });
    for (std::thread& thread : threads)
        thread.join();
}

class ExportedConcurrency : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        plugin = PluginLibrary::open(CORVALLE_PLUGIN_PATH, error);
        ASSERT_NE(plugin, nullptr) << error;
    }

    std::unique_ptr<PluginLibrary> plugin;
};

} // namespace

TEST_F(ExportedConcurrency, FirstInstancesOfAProcessFromSeveralThreadsAtOnce)
{
    for (const int count : {2, 8}) {
        SCOPED_TRACE(std::to_string(count) + " threads");
        const int status = runInChild([&] {
            std::vector<CorvalleInstance*> instances(size_t(count), nullptr);
            onThreadsAtOnce(count, [&](int i) { instances[size_t(i)] = plugin->createInstance(); });
            int made = 0;
            for (CorvalleInstance* instance : instances) {
                made += instance != nullptr;
                plugin->clearInstance(instance);
            }
            std::fprintf(stderr, "%d of %d instances made\n", made, count);
            CHILD_CHECK(made == count);
            return 0;
        });
        EXPECT_EQ(status, 0);
    }
}

TEST_F(ExportedConcurrency, InstancesOnSeparateThreadsGetTheResultsOfCallsMadeAlone)
{
    const uint32_t width = plugin_test::photoWidth;
    const uint32_t height = plugin_test::photoHeight;
    const std::vector<float> photo = plugin_test::testPhotoRgba();
    for (const int count : {2, 8}) {
        SCOPED_TRACE(std::to_string(count) + " threads");
        const int status = runInChild([&] {
            // Each thread its own strength, so a result that went to the
            // wrong caller shows.
            auto strength = [](int i) { return 0.25f + 0.2f * float(i); };
            std::vector<CorvalleInstance*> instances;
            for (int i = 0; i < count; ++i) {
                instances.push_back(plugin->createInstance());
                CHILD_CHECK(instances.back() != nullptr);
            }
            std::vector<std::vector<float>> alone(size_t(count), photo);
            for (int i = 0; i < count; ++i)
                CHILD_CHECK(plugin->processImageFromArray(instances[size_t(i)], alone[size_t(i)].data(), width, height,
                                                          0, false, nullptr, strength(i), 0.1f) == CORVALLE_DONE);

            std::vector<std::vector<float>> together(size_t(count), photo);
            std::vector<int> codes(size_t(count), -1);
            onThreadsAtOnce(count, [&](int i) {
                codes[size_t(i)] = plugin->processImageFromArray(instances[size_t(i)], together[size_t(i)].data(),
                                                                 width, height, 0, false, nullptr, strength(i), 0.1f);
            });
            for (int i = 0; i < count; ++i) {
                std::fprintf(stderr, "thread %d: code %d\n", i, codes[size_t(i)]);
                CHILD_CHECK(codes[size_t(i)] == CORVALLE_DONE);
                CHILD_CHECK(together[size_t(i)] == alone[size_t(i)]);
                CHILD_CHECK(together[size_t(i)] != photo);
            }
            for (CorvalleInstance* instance : instances)
                plugin->clearInstance(instance);
            return 0;
        });
        EXPECT_EQ(status, 0);
    }
}

namespace {

// What the progress callback of the outer call does, once.
struct InnerCall {
    PluginLibrary* plugin = nullptr;
    CorvalleInstance* instance = nullptr;
    std::wstring input;
    std::wstring output;
    int code = -1;
    bool made = false;
};
InnerCall inner;

void callAnotherInstance(void* /*context*/, float /*percent*/)
{
    if (inner.made)
        return;
    inner.made = true;
    inner.code = inner.plugin->processImageFromFile(inner.instance, inner.input.c_str(), inner.output.c_str(), 0, 0,
                                                    nullptr, 1.0f, 0.0f);
}

} // namespace

// The inference engine runs one tiled prediction at a time in a process, and
// a call from inside a running one cannot wait for it: it fails, and its line
// says why rather than leaving the reason blank.
TEST_F(ExportedConcurrency, AFileCallFromAnotherInstancesProgressCallbackFailsWithItsReason)
{
    testing_support::TempDir dir;
    const std::string input = dir.file("in.png");
    ASSERT_TRUE(plugin_test::writeTestPhoto(input));
    const int status = runInChild([&] {
        CorvalleInstance* outer = plugin->createInstance();
        CorvalleInstance* other = plugin->createInstance();
        CHILD_CHECK(outer != nullptr && other != nullptr);
        inner.plugin = plugin.get();
        inner.instance = other;
        inner.input = widePath(input);
        const std::string output = dir.file("out.png");
        inner.output = widePath(output);

        std::vector<float> rgba = plugin_test::testPhotoRgba();
        ::testing::internal::CaptureStdout();
        const int outerCode = plugin->processImageFromArray(outer, rgba.data(), plugin_test::photoWidth,
                                                            plugin_test::photoHeight, 0, false, callAnotherInstance,
                                                            1.0f, 0.0f);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        std::fprintf(stderr, "outer %d, inner %d, printed \"%s\"\n", outerCode, inner.code, printed.c_str());
        CHILD_CHECK(outerCode == CORVALLE_DONE);
        CHILD_CHECK(inner.code == CORVALLE_SAVE_FAILED);
        const std::string lead = "Error saving the image " + output + ": the result could not be computed (";
        CHILD_CHECK(printed.rfind(lead, 0) == 0);
        // The inference engine's refusal, in its own words.
        CHILD_CHECK(printed.find("Exception in processing image: AILayers exception: ", lead.size()) == lead.size());
        CHILD_CHECK(printed.find(")\n", lead.size()) != std::string::npos);
        plugin->clearInstance(other);
        plugin->clearInstance(outer);
        return 0;
    });
    EXPECT_EQ(status, 0);
}
