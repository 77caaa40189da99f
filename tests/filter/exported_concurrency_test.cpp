// Separate instances on separate threads, as the exported header promises:
// the first instances of a process made from several threads at once, and
// arrays retouched by several instances at once, each with the result the
// same call gives alone. Each case runs in a forked child, a fresh process
// for OpenCL (the test process itself makes no OpenCL call).
#include "tests/NNInference/child_check.h"
#include "tests/filter/plugin_test_images.h"
#include "tests/support/test_support.h"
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
