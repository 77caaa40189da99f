// Device listing on PoCL. PoCL and the ICD loader read their environment at
// the first OpenCL call, so each setting gets a forked child of its own and
// the test process itself never calls OpenCL.
#include "NNInference/DeviceList.h"
#include "NNInference/cl_info.h"
#include "tests/NNInference/child_check.h"
#include "tests/NNInference/pocl_platforms.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <vector>

using testing_support::runInChild;
using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

// Everything one listOpenCLDevices call returns or emits, captured so the checks can compare it:
// the found flag, the device entries, the platform ids, the user-facing reports and the debug
// lines.
struct Listing {
    bool found = false;
    std::vector<DEVICES> devices;
    PlatformIds platforms{};
    std::vector<std::string> reports;
    std::vector<std::string> debugLines;
};

// Runs discovery with both sinks appending into the Listing; platformSkipMask is passed through
// unchanged.
Listing list(int platformSkipMask)
{
    Listing listing;
    DeviceListSinks sinks;
    sinks.report = [&](const std::string& text) { listing.reports.push_back(text); };
    sinks.debug = [&](const std::string& line) { listing.debugLines.push_back(line); };
    listing.found = listOpenCLDevices(listing.devices, platformSkipMask, listing.platforms, sinks);
    return listing;
}

template <typename T>
T deviceValue(cl_device_id device, cl_device_info what)
{
    // Zero-initialised so that a failed query yields 0; the status of clGetDeviceInfo is ignored.
    T value{};
    clGetDeviceInfo(device, what, sizeof value, &value, nullptr);
    return value;
}

// Rebuilds the text that follows "Found device: " and "Device N: " in the debug lines, e.g. name
// "pthread-x", rating 1 and 2048 MB give "pthread-x Rating:1  Memory:2048", with two spaces before
// Memory.
std::string ratingLine(const DEVICES& d)
{
    return std::string(d.deviceName) + " Rating:" + std::to_string(d.rating) + "  Memory:" + std::to_string(d.memoryMB);
}

} // namespace

TEST(DeviceDiscovery, DevicesOfOnePlatformInFoundOrderWithTheirTexts)
{
    // Set in the parent before the fork, so the child's first OpenCL call sees exactly two PoCL
    // devices, basic and then pthread.
    ScopedEnv devices("POCL_DEVICES", "basic pthread");
    const int result = runInChild([] {
        const Listing listing = list(0);
        CHILD_CHECK(listing.found);
        CHILD_CHECK(listing.reports.empty());
        CHILD_CHECK(listing.platforms[0] != nullptr);
        // Only the first slot of the platform array is filled; every later slot stays null.
        for (int p = 1; p < kMaxOpenCLPlatforms; ++p)
            CHILD_CHECK(listing.platforms[p] == nullptr);

        cl_device_id ids[2] = {};
        cl_uint count = 0;
        // The platform's own device order is the reference that the list entries are compared
        // against.
        CHILD_CHECK(clGetDeviceIDs(listing.platforms[0], CL_DEVICE_TYPE_ALL, 2, ids, &count) == CL_SUCCESS);
        CHILD_CHECK(count == 2 && listing.devices.size() == 2);
        const std::string platformName = clPlatformInfoText(listing.platforms[0], CL_PLATFORM_NAME);
        for (int i = 0; i < 2; ++i) {
            const DEVICES& d = listing.devices[i];
            CHILD_CHECK(d.deviceId == ids[i]);
            CHILD_CHECK(d.platformName == platformName);
            CHILD_CHECK(d.deviceName == clDeviceInfoText(ids[i], CL_DEVICE_NAME));
            // Both devices are CPUs rated 1, so sorting by rating keeps them in found order.
            CHILD_CHECK(d.rating == 1);
            // Global memory in bytes shifted right by 20 gives whole mebibytes, e.g. 8 GiB gives
            // 8192.
            CHILD_CHECK(d.memoryMB == int32_t(deviceValue<cl_ulong>(ids[i], CL_DEVICE_GLOBAL_MEM_SIZE) >> 20));
            CHILD_CHECK(d.maxWorkGroupSize == deviceValue<size_t>(ids[i], CL_DEVICE_MAX_WORK_GROUP_SIZE));
            CHILD_CHECK(d.maxWorkItemSizes[0] > 0 && d.maxWorkItemSizes[1] > 0 && d.maxWorkItemSizes[2] > 0);
        }
        const DEVICES& basic = listing.devices[0];
        const DEVICES& pthread = listing.devices[1];
        // rfind(prefix, 0) == 0 is true only when the name starts with prefix.
        CHILD_CHECK(std::string(basic.deviceName).rfind("basic", 0) == 0);
        CHILD_CHECK(std::string(pthread.deviceName).rfind("pthread", 0) == 0);

        // Debug order: the platform count, one device count per searched platform, each device as
        // found, then the sorted list indexed from 0.
        const std::vector<std::string> expectedLines = {
            "Found platforms: 1",
            "Found devices: 2",
            "Found device: " + ratingLine(basic),
            "Found device: " + ratingLine(pthread),
            "Device 0: " + ratingLine(basic),
            "Device 1: " + ratingLine(pthread),
        };
        CHILD_CHECK(listing.debugLines == expectedLines);

        const std::string vendor = clDeviceInfoText(pthread.deviceId, CL_DEVICE_VENDOR);
        CHILD_CHECK(!vendor.empty());
        CHILD_CHECK(deviceNameText(vendor, pthread) == vendor + " - " + pthread.deviceName);
        size_t items[3] = {};
        clGetDeviceInfo(pthread.deviceId, CL_DEVICE_MAX_WORK_ITEM_SIZES, sizeof items, items, nullptr);
        const std::string expectedDescription =
            vendor + " - " + pthread.deviceName + "\nMemory size: " + std::to_string(pthread.memoryMB) +
            " MB\nMax work group size: " + std::to_string(pthread.maxWorkGroupSize) + "\nMax work item size: " +
            std::to_string(items[0]) + "/" + std::to_string(items[1]) + "/" + std::to_string(items[2]) +
            "\nNumber of devices: 2";
        CHILD_CHECK(deviceDescriptionText(vendor, pthread, listing.devices.size()) == expectedDescription);

        // The runtime's context and queue on the second entry.
        DeviceContext dc = createDeviceContext(pthread.deviceId);
        CHILD_CHECK(dc.ready() && dc.contextStatus == CL_SUCCESS && dc.queueStatus == CL_SUCCESS);
        cl_uint contextDevices = 0;
        clGetContextInfo(dc.context.get(), CL_CONTEXT_NUM_DEVICES, sizeof contextDevices, &contextDevices, nullptr);
        CHILD_CHECK(contextDevices == 1);
        cl_device_id queueDevice = nullptr;
        // Starting with every bit set means a query that writes nothing cannot pass the properties
        // == 0 check.
        cl_command_queue_properties properties = ~cl_command_queue_properties(0);
        clGetCommandQueueInfo(dc.queue.get(), CL_QUEUE_DEVICE, sizeof queueDevice, &queueDevice, nullptr);
        clGetCommandQueueInfo(dc.queue.get(), CL_QUEUE_PROPERTIES, sizeof properties, &properties, nullptr);
        CHILD_CHECK(queueDevice == pthread.deviceId);
        CHILD_CHECK(properties == 0); // in order, no profiling
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST(DeviceDiscovery, SkipMaskLeavesOutPlatformsByPosition)
{
    TwoPoclPlatforms platforms;
    // Without a PoCL vendor entry the two-platform setup cannot be made, so the test is skipped
    // rather than failed.
    if (!platforms.ready())
        GTEST_SKIP() << "no PoCL entry in /etc/OpenCL/vendors";

    const int result = runInChild([] {
        struct Case {
            int mask;
            std::vector<const char*> order; // name prefixes, best first
            int platformsSearched;
        };
        // Bit n of the mask skips platform n: 1 or 2 leave one platform, 3 leaves none, bits above
        // the two platforms (0x20, 0x1c) change nothing, and -1 sets every bit. Each platform adds
        // basic then pthread, all rated 1, so the full list alternates.
        const Case cases[] = {
            {0, {"basic", "pthread", "basic", "pthread"}, 2},
            {1, {"basic", "pthread"}, 1},
            {2, {"basic", "pthread"}, 1},
            {3, {}, 0},
            {0x20, {"basic", "pthread", "basic", "pthread"}, 2},
            {0x1c, {"basic", "pthread", "basic", "pthread"}, 2},
            {-1, {}, 0},
        };
        for (const Case& c : cases) {
            // Printed so that a failed check in the child shows which mask it was running.
            std::fprintf(stderr, "mask %d\n", c.mask);
            const Listing listing = list(c.mask);
            CHILD_CHECK(listing.found);
            CHILD_CHECK(listing.platforms[0] != nullptr && listing.platforms[1] != nullptr);
            // The platform count is logged before skipping takes effect, so it reads 2 even when
            // both platforms are skipped.
            CHILD_CHECK(listing.debugLines.at(0) == "Found platforms: 2");
            int searched = 0;
            for (const std::string& line : listing.debugLines)
                searched += line.rfind("Found devices: ", 0) == 0;
            CHILD_CHECK(searched == c.platformsSearched);
            CHILD_CHECK(listing.devices.size() == c.order.size());
            for (size_t i = 0; i < c.order.size(); ++i)
                CHILD_CHECK(std::string(listing.devices[i].deviceName).rfind(c.order[i], 0) == 0);
            // When every platform is skipped, found stays true but one "No suitable devices
            // found." report is made.
            const std::vector<std::string> expectedReports =
                c.order.empty() ? std::vector<std::string>{"No suitable devices found."} : std::vector<std::string>{};
            CHILD_CHECK(listing.reports == expectedReports);
        }
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST(DeviceDiscovery, NoPlatformIsReportedAndLeavesTheListAlone)
{
    TempDir emptyVendors;
    // Pointing the loader's vendor directory at an empty folder leaves no OpenCL platform at all.
    ScopedEnv icd("OCL_ICD_VENDORS", emptyVendors.path());
    const int result = runInChild([] {
        Listing listing;
        // A placeholder entry shows that a failed listing leaves the existing contents as they
        // were.
        listing.devices.push_back(DEVICES{});
        DeviceListSinks sinks;
        sinks.report = [&](const std::string& text) { listing.reports.push_back(text); };
        CHILD_CHECK(!listOpenCLDevices(listing.devices, 0, listing.platforms, sinks));
        CHILD_CHECK(listing.devices.size() == 1);
        CHILD_CHECK(listing.reports ==
                    std::vector<std::string>{"No OpenCL platforms found.\nPlease install OpenCL drivers for your hardware"});
        return 0;
    });
    EXPECT_EQ(result, 0);
}
