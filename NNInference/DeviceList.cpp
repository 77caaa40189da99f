/*
 * Pure helpers of the device list, none of which calls OpenCL. They cover rating by exact device
 * type and name, the GPU memory cutoff, the best-first stable order, copying texts into the
 * record's fixed char fields, and the name and description texts built from a chosen record. The
 * discovery queries supply the type, name and memory that these helpers judge.
 */
#include "NNInference/DeviceList.h"

#include <algorithm>

int32_t rateDevice(cl_device_type type, const std::string& deviceName)
{
    // Exact values only: a device that reports two type bits is rated 0.
    switch (type) {
    case CL_DEVICE_TYPE_CPU:
        return 1;
    case CL_DEVICE_TYPE_ACCELERATOR:
        return 100;
    case CL_DEVICE_TYPE_GPU:
        // Integrated Intel GPUs share the host's memory; a discrete GPU wins.
        return deviceName.find("Intel") != std::string::npos ? 500 : 1000;
    default:
        return 0;
    }
}

bool isGpuMemoryTooSmall(cl_device_type type, int32_t memoryMB)
{
    // The comparison is <=, so exactly 1400 MB is still too small.
    return type == CL_DEVICE_TYPE_GPU && memoryMB <= kMinGpuMemoryMB;
}

bool sortByRating(const DEVICES& a, const DEVICES& b)
{
    return a.rating > b.rating;
}

void sortDevicesByRating(std::vector<DEVICES>& devices)
{
    // std::sort could reorder devices of equal rating; the stable sort keeps them in platform,
    // then device, order.
    std::stable_sort(devices.begin(), devices.end(), sortByRating);
}

void copyDeviceText(char (&field)[kDeviceTextSize], const std::string& text)
{
    // For example, a 250-character text copies 199 characters and fills the rest with zeros; an
    // empty text leaves the whole field zero.
    const size_t length = std::min(text.size(), kDeviceTextSize - 1);
    std::copy_n(text.data(), length, field);
    std::fill(field + length, field + kDeviceTextSize, '\0');
}

std::string deviceNameText(const std::string& vendor, const DEVICES& entry)
{
    return vendor + " - " + entry.deviceName;
}

std::string deviceDescriptionText(const std::string& vendor, const DEVICES& entry, size_t deviceCount)
{
    // Each line is joined with "\n", and the last line, the device count, has no line feed after
    // it.
    return deviceNameText(vendor, entry) + "\n" +
           "Memory size: " + std::to_string(entry.memoryMB) + " MB" + "\n" +
           "Max work group size: " + std::to_string(entry.maxWorkGroupSize) + "\n" +
           "Max work item size: " + std::to_string(entry.maxWorkItemSizes[0]) + "/" +
           std::to_string(entry.maxWorkItemSizes[1]) + "/" + std::to_string(entry.maxWorkItemSizes[2]) + "\n" +
           "Number of devices: " + std::to_string(deviceCount);
}
