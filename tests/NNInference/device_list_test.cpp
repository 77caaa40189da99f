// Rating, order and texts of the device list, without OpenCL.
#include "NNInference/DeviceList.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Only the name and rating are set, the two fields that rating and sorting read.
DEVICES entry(const char* name, int32_t rating)
{
    DEVICES d;
    copyDeviceText(d.deviceName, name);
    d.rating = rating;
    return d;
}

} // namespace

TEST(DeviceRating, ByExactTypeAndIntelGpus)
{
    struct Case {
        cl_device_type type;
        const char* name;
        int32_t rating;
    };
    // CPU rates 1, accelerator 100 and GPU 1000, except that a GPU whose name contains "Intel" in
    // exactly that case rates 500, while "intel" and "INTEL" stay at 1000. A type with two bits
    // set, DEFAULT, CUSTOM and 0 all rate 0.
    const Case cases[] = {
        {CL_DEVICE_TYPE_CPU, "pthread-Intel(R) Xeon", 1},
        {CL_DEVICE_TYPE_ACCELERATOR, "Intel FPGA", 100},
        {CL_DEVICE_TYPE_GPU, "Radeon Pro 5500M", 1000},
        {CL_DEVICE_TYPE_GPU, "Intel(R) UHD Graphics 630", 500},
        {CL_DEVICE_TYPE_GPU, "Iris by Intel", 500},
        {CL_DEVICE_TYPE_GPU, "intel iris", 1000},
        {CL_DEVICE_TYPE_GPU, "INTEL", 1000},
        {CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_ACCELERATOR, "Radeon", 0},
        {CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_CPU, "Radeon", 0},
        {CL_DEVICE_TYPE_DEFAULT, "x", 0},
        {CL_DEVICE_TYPE_CUSTOM, "x", 0},
        {0, "x", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rateDevice(c.type, c.name), c.rating) << c.type << " " << c.name;
}

TEST(DeviceRating, OnlyGpusOf1400MBOrLessAreTooSmall)
{
    struct Case {
        cl_device_type type;
        int32_t memoryMB;
        bool tooSmall;
    };
    // The limit includes 1400 MB and applies only to the plain GPU type: 0 MB counts as too small,
    // while a combined GPU|accelerator type never does.
    const Case cases[] = {
        {CL_DEVICE_TYPE_GPU, 1400, true},
        {CL_DEVICE_TYPE_GPU, 0, true},
        {CL_DEVICE_TYPE_GPU, 1401, false},
        {CL_DEVICE_TYPE_GPU, 1536, false},
        {CL_DEVICE_TYPE_CPU, 1000, false},
        {CL_DEVICE_TYPE_ACCELERATOR, 100, false},
        {CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_ACCELERATOR, 100, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isGpuMemoryTooSmall(c.type, c.memoryMB), c.tooSmall) << c.type << " " << c.memoryMB;
}

TEST(DeviceRating, SortKeepsFoundOrderAmongEqualRatings)
{
    struct Case {
        std::vector<std::pair<const char*, int32_t>> found;
        std::vector<const char*> sorted;
    };
    // Three equal GPUs keep their order around a CPU; among twenty entries the lone 100 moves to
    // the front and the other nineteen keep their order; an empty list stays empty.
    const Case cases[] = {
        {{{"cpu", 1}, {"gpu", 1000}, {"intel", 500}}, {"gpu", "intel", "cpu"}},
        {{{"gpuA", 1000}, {"gpuB", 1000}, {"cpu", 1}, {"gpuC", 1000}}, {"gpuA", "gpuB", "gpuC", "cpu"}},
        {{{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}, {"e", 1}, {"f", 1}, {"g", 1}, {"h", 1}, {"i", 1}, {"j", 1},
          {"k", 1}, {"l", 1}, {"m", 1}, {"n", 1}, {"o", 1}, {"p", 1}, {"q", 1}, {"r", 1}, {"s", 1}, {"t", 100}},
         {"t", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s"}},
        {{{"odd", 0}, {"acc", 100}, {"cpu", 1}, {"acc2", 100}}, {"acc", "acc2", "cpu", "odd"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<DEVICES> devices;
        for (const auto& [name, rating] : c.found)
            devices.push_back(entry(name, rating));
        sortDevicesByRating(devices);
        std::vector<std::string> names;
        for (const DEVICES& d : devices)
            names.emplace_back(d.deviceName);
        EXPECT_EQ(names, std::vector<std::string>(c.sorted.begin(), c.sorted.end()));
    }
    // Strict greater-than on rating: equal ratings compare false both ways, which a stable sort
    // needs in order to keep found order.
    EXPECT_TRUE(sortByRating(entry("a", 1000), entry("b", 500)));
    EXPECT_FALSE(sortByRating(entry("a", 500), entry("b", 500)));
}

TEST(DeviceText, NamesAreCutTo199CharactersAndTerminated)
{
    DEVICES d;
    // Filling with 'x' first makes the checks see only the bytes that copyDeviceText writes.
    std::memset(d.platformName, 'x', sizeof d.platformName);
    // Text longer than 199 characters keeps only its first 199.
    copyDeviceText(d.platformName, std::string(250, 'p'));
    EXPECT_EQ(std::string(d.platformName), std::string(199, 'p'));
    copyDeviceText(d.platformName, std::string(199, 'q'));
    EXPECT_EQ(std::string(d.platformName), std::string(199, 'q'));
    copyDeviceText(d.platformName, "short");
    EXPECT_EQ(std::string(d.platformName), "short");
    // Nothing of the longer text survives behind the terminator.
    EXPECT_EQ(d.platformName[6], '\0');
    // Both the byte just after "short" and the last character of the earlier 199-character copy
    // read zero.
    EXPECT_EQ(d.platformName[198], '\0');
}

TEST(DeviceText, DescriptionAndName)
{
    DEVICES d = entry("Radeon Pro 5500M", 1000);
    d.memoryMB = 8176;
    d.maxWorkGroupSize = 256;
    d.maxWorkItemSizes[0] = 256;
    d.maxWorkItemSizes[1] = 128;
    d.maxWorkItemSizes[2] = 64;
    EXPECT_EQ(deviceNameText("AMD", d), "AMD - Radeon Pro 5500M");
    EXPECT_EQ(deviceDescriptionText("AMD", d, 3),
              "AMD - Radeon Pro 5500M\n"
              "Memory size: 8176 MB\n"
              "Max work group size: 256\n"
              "Max work item size: 256/128/64\n"
              "Number of devices: 3");
    // The largest 64-bit size_t must print in full, 18446744073709551615, with nothing cut off.
    d.maxWorkGroupSize = 18446744073709551615ull;
    // An empty vendor still yields the " - " separator before the device name.
    EXPECT_NE(deviceDescriptionText("", d, 0).find(" - Radeon"), std::string::npos);
    EXPECT_NE(deviceDescriptionText("", d, 0).find("Max work group size: 18446744073709551615\n"), std::string::npos);
}
