// The runtime's choice of device on PoCL. PoCL and the ICD loader read their
// environment at the first OpenCL call, so each setting runs in a forked
// child of its own and the test process itself never calls OpenCL.
#include "NNInference/NNInference.h"

#include "NNInference/cl_info.h"
#include "NNInference/nn_error_log.h"
#include "tests/NNInference/child_check.h"
#include "tests/NNInference/pocl_platforms.h"
#include "tests/NNInference/runtime_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace runtime_testing;
using testing_support::runInChild;
using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

// The fixed tail of every "All devices failed" report; the leading and trailing newlines frame it
// within the log text.
const std::string kNoDevice = "\nPlease install or update OpenCL drivers for your hardware\n";

// Reads one device id into room for one. A failed query leaves nullptr, which fails the comparison
// it feeds.
cl_device_id contextDevice(cl_context context)
{
    cl_device_id device = nullptr;
    clGetContextInfo(context, CL_CONTEXT_DEVICES, sizeof device, &device, nullptr);
    return device;
}

} // namespace

TEST(RuntimeDevices, InitializeTakesAnEntryOfTheRatedListAndReleasesIt)
{
    // Set before the fork, so the child's first OpenCL call sees the basic device first and
    // pthread second.
    ScopedEnv devices("POCL_DEVICES", "basic pthread");
    const int result = runInChild([] {
        captureMessages();
        NNInference runtime;
        std::vector<DEVICES> list;
        // The last argument is the platform skip mask; 0 keeps every platform.
        CHILD_CHECK(runtime.getOpenCLDeviceList(list, 0) && list.size() == 2);
        CHILD_CHECK(runtime.deviceCount == 2);
        const DEVICES pthread = list[1];
        CHILD_CHECK(std::string(pthread.deviceName).rfind("pthread", 0) == 0);

        // The arguments are list index 1 (pthread), logging on, the model name and skip mask 0.
        CHILD_CHECK(runtime.initialize(1, true, "segTest", 0));
        CHILD_CHECK(runtime.initialized && runtime.logging && globalLogging.load());
        CHILD_CHECK(runtime.modelName == "segTest");
        CHILD_CHECK(runtime.device == pthread.deviceId);
        CHILD_CHECK(contextDevice(runtime.context.get()) == pthread.deviceId);
        // Preset to all ones, so a failed query cannot pass as 0. Zero means an in-order queue
        // without profiling.
        cl_command_queue_properties properties = ~cl_command_queue_properties(0);
        clGetCommandQueueInfo(runtime.queue.get(), CL_QUEUE_PROPERTIES, sizeof properties, &properties, nullptr);
        CHILD_CHECK(properties == 0);

        const std::string vendor = clDeviceInfoText(pthread.deviceId, CL_DEVICE_VENDOR);
        CHILD_CHECK(runtime.deviceName == vendor + " - " + pthread.deviceName);
        CHILD_CHECK(runtime.deviceDescription == deviceDescriptionText(vendor, pthread, 2));
        // The pending header is the model name followed by the device name, and prefixes later
        // error reports.
        CHILD_CHECK(oclErrorLog.pendingHeader() == "segTest " + runtime.deviceName);
        int count = 0;
        // The memory line reads 0 Mb because no model images exist yet.
        CHILD_CHECK(runtime.getNNEngineInformation(&count) == runtime.deviceDescription + "\nMemory needed: 0 Mb");
        CHILD_CHECK(count == 2);
        for (const char* line : {"***************Initializing NNInference ******************", "Using device 1",
                                 "Created Context: 0", "Created queue: 0", "Found platforms: 1"})
            CHILD_CHECK(debugLogHasEntry(line));
        CHILD_CHECK(oclErrorLog.empty());

        // Released: the names stay, so the failed device can be named.
        runtime.freeOpenCL();
        CHILD_CHECK(!runtime.initialized && !runtime.context && !runtime.queue);
        CHILD_CHECK(runtime.deviceName == vendor + " - " + pthread.deviceName);
        CHILD_CHECK(runtime.modelName == "segTest" && runtime.deviceCount == 2);

        // Indices outside the list fail with the same report, naming them.
        for (int index : {-1, 2}) {
            // The log and header are cleared so the report text can be compared exactly.
            oclErrorLog.clear();
            oclErrorLog.setPendingHeader("");
            CHILD_CHECK(!runtime.initialize(index, false, "segTest", 0));
            CHILD_CHECK(oclErrorLog.text() == "All devices failed for segTest: " + std::to_string(index) + kNoDevice +
                                                  "\n");
        }

        // The same object can be initialized again, on another entry.
        CHILD_CHECK(runtime.initialize(0, false, "segTest", 0));
        // Re-initializing the same object selects the basic device at entry 0.
        CHILD_CHECK(runtime.device == list[0].deviceId);
        CHILD_CHECK(std::string(runtime.deviceName).find(" - basic") != std::string::npos);

        // A failed choice leaves a ready runtime ready.
        CHILD_CHECK(!runtime.initialize(5, false, "segTest", 0));
        // Index 5 is refused before the running context is touched.
        CHILD_CHECK(runtime.initialized && runtime.device == list[0].deviceId);
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST(RuntimeDevices, SkipMaskChoosesAmongTheRemainingPlatforms)
{
    TwoPoclPlatforms platforms;
    if (!platforms.ready())
        GTEST_SKIP() << "no PoCL entry in /etc/OpenCL/vendors";
    const int result = runInChild([] {
        captureMessages();
        NNInference runtime;
        // Index 3 is valid only because both platforms together list four devices.
        CHILD_CHECK(runtime.initialize(3, false, "seg", 0));
        CHILD_CHECK(runtime.deviceCount == 4);
        CHILD_CHECK(runtime.deviceDescription.find("\nNumber of devices: 4") != std::string::npos);
        runtime.freeOpenCL();

        // Platform 0 skipped: two devices, both of platform 1.
        CHILD_CHECK(!runtime.initialize(3, false, "seg", 1));
        CHILD_CHECK(runtime.initialize(1, false, "seg", 1));
        CHILD_CHECK(runtime.deviceCount == 2);
        cl_device_id platformOne[2] = {};
        // Platform 1's own device list is fetched directly to confirm that list index 1 is its
        // second device.
        clGetDeviceIDs(runtime.platforms[1], CL_DEVICE_TYPE_ALL, 2, platformOne, nullptr);
        CHILD_CHECK(runtime.device == platformOne[1]);
        runtime.freeOpenCL();

        // Both skipped: nothing to choose from.
        oclErrorLog.clear();
        oclErrorLog.setPendingHeader("");
        // Mask 3 sets bits 0 and 1, skipping both platforms. The report adds a "No suitable
        // devices" line, and deviceCount is reset to 0.
        CHILD_CHECK(!runtime.initialize(0, false, "seg", 3));
        CHILD_CHECK(oclErrorLog.text() ==
                    "No suitable devices found.\nAll devices failed for seg: 0" + kNoDevice + "\n");
        CHILD_CHECK(runtime.deviceCount == 0);
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST(RuntimeDevices, NoPlatformFailsWithoutChangingTheRuntime)
{
    TempDir emptyVendors;
    // An empty vendors folder leaves the ICD loader with no platforms at all.
    ScopedEnv icd("OCL_ICD_VENDORS", emptyVendors.path());
    const int result = runInChild([] {
        oclErrorLog.clear();
        oclErrorLog.setPendingHeader("");
        NNInference runtime;
        CHILD_CHECK(!runtime.initialize(0, false, "seg", 0));
        // Without platforms, the failure comes before any device list, so there is no per-index
        // report.
        CHILD_CHECK(oclErrorLog.text() ==
                    "No OpenCL platforms found.\nPlease install OpenCL drivers for your hardware\n");
        CHILD_CHECK(!runtime.initialized && runtime.deviceName.empty() && runtime.deviceCount == 0);
        return 0;
    });
    EXPECT_EQ(result, 0);
}
