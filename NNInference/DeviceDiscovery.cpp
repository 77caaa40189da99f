// The OpenCL queries behind the device list (DeviceList.h); the rating and
// the texts are the pure helpers of DeviceList.cpp.
#include "NNInference/DeviceList.h"

#include "NNInference/cl_info.h"
#include "utils/opencl_discovery.h"

#include <algorithm>
#include <climits>
#include <mutex>

namespace {

// Forwards the text only when the sink holds a callable, so an empty member of DeviceListSinks
// drops its texts without a check at each call site.
void send(const std::function<void(const std::string&)>& sink, const std::string& text)
{
    if (sink)
        sink(text);
}

template <typename T>
T deviceValue(cl_device_id device, cl_device_info what)
{
    // A failed query returns a value-initialized T, which is 0 for the integer types read here, so
    // a device that refuses a field shows 0 and never an uninitialized value.
    T value{};
    if (clGetDeviceInfo(device, what, sizeof value, &value, nullptr) != CL_SUCCESS)
        return T{};
    return value;
}

// The first three work-item sizes. The device may have more dimensions, and
// a buffer for three would then be refused, so the whole array is read.
void readWorkItemSizes(cl_device_id device, uint64_t (&sizes)[3])
{
    // The first query asks only for the byte size, and the second is given a buffer of exactly
    // that size; slots past the device's dimensions stay 0 from the fill.
    size_t bytes = 0;
    std::fill(std::begin(sizes), std::end(sizes), 0);
    if (clGetDeviceInfo(device, CL_DEVICE_MAX_WORK_ITEM_SIZES, 0, nullptr, &bytes) != CL_SUCCESS)
        return;
    std::vector<size_t> all(bytes / sizeof(size_t));
    if (all.empty() ||
        clGetDeviceInfo(device, CL_DEVICE_MAX_WORK_ITEM_SIZES, all.size() * sizeof(size_t), all.data(), nullptr) !=
            CL_SUCCESS)
        return;
    for (size_t i = 0; i < 3 && i < all.size(); ++i)
        sizes[i] = all[i];
}

// Fills one record from the device's queries. The device type goes out through `type` rather than
// into the record, because the caller needs it for the memory filter.
DEVICES describeDevice(const std::string& platformName, cl_device_id device, cl_device_type& type)
{
    DEVICES entry;
    copyDeviceText(entry.platformName, platformName);
    copyDeviceText(entry.deviceName, clDeviceInfoText(device, CL_DEVICE_NAME));
    entry.deviceId = device;
    type = deviceValue<cl_device_type>(device, CL_DEVICE_TYPE);
    const cl_ulong memory = deviceValue<cl_ulong>(device, CL_DEVICE_GLOBAL_MEM_SIZE);
    // Shifting right by 20 converts bytes to whole MiB, rounding down, and the result is clamped
    // to the int32 field. For example, 8589934592 bytes >> 20 = 8192.
    entry.memoryMB = static_cast<int32_t>(std::min<cl_ulong>(memory >> 20, INT32_MAX));
    entry.maxWorkGroupSize = deviceValue<size_t>(device, CL_DEVICE_MAX_WORK_GROUP_SIZE);
    readWorkItemSizes(device, entry.maxWorkItemSizes);
    // Rates the name as stored, so a name cut to 199 characters is what the "Intel" search sees.
    entry.rating = rateDevice(type, entry.deviceName);
    return entry;
}

// Builds a debug line such as "name Rating:1000  Memory:8192", with two spaces before Memory.
std::string ratingText(const DEVICES& entry)
{
    return std::string(entry.deviceName) + " Rating:" + std::to_string(entry.rating) +
           "  Memory:" + std::to_string(entry.memoryMB);
}

// Lists the devices of one platform into `devices`. False when the query
// raised an exception, which ends the whole listing.
bool listPlatformDevices(cl_platform_id platform, std::vector<DEVICES>& devices, const DeviceListSinks& sinks)
{
    // The id array holds at most kMaxOpenCLDevicesPerPlatform entries, but `available` receives
    // the platform's full device count.
    cl_device_id ids[kMaxOpenCLDevicesPerPlatform] = {};
    cl_uint available = 0;
    try {
        // A failing status, such as a platform with no devices, counts as zero devices rather than
        // an error, so the listing moves on to the next platform.
        if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, kMaxOpenCLDevicesPerPlatform, ids, &available) != CL_SUCCESS)
            available = 0;
    } catch (...) {
        send(sinks.report, "Exception in clGetDeviceIDs");
        return false;
    }
    send(sinks.debug, "Found devices: " + std::to_string(available));

    const std::string platformName = clPlatformInfoText(platform, CL_PLATFORM_NAME);
    // Only as many ids as the array holds were written. For example, 7 reported devices lead to 5
    // described ones.
    const cl_uint count = std::min<cl_uint>(available, kMaxOpenCLDevicesPerPlatform);
    for (cl_uint d = 0; d < count; ++d) {
        cl_device_type type = 0;
        DEVICES entry = describeDevice(platformName, ids[d], type);
        send(sinks.debug, "Found device: " + ratingText(entry));
        // Only an exact GPU type is filtered. A GPU of 1400 MB is skipped and one of 1401 MB is
        // kept, while a CPU is kept whatever its memory.
        if (isGpuMemoryTooSmall(type, entry.memoryMB)) {
            send(sinks.report, std::string(entry.deviceName) + " GPU memory of " + std::to_string(entry.memoryMB) +
                                   "MB is less than 1.5GB, skipped.\n");
            send(sinks.debug, "GPU memory is less than 1.5GB, skipped.");
            continue;
        }
        devices.push_back(entry);
    }
    return true;
}

} // namespace

// Takes the discovery lock, fills `platforms`, lists each platform that is not masked, then sorts
// everything gathered. The lock is held until return, so a second listing waits for the first.
bool listOpenCLDevices(std::vector<DEVICES>& devices, int platformSkipMask, PlatformIds& platforms,
                       const DeviceListSinks& sinks)
{
    // Engines are created on their callers' threads; the first listings of a
    // process must not meet.
    const std::unique_lock<std::mutex> discovery = lockOpenCLDiscovery();
    // Every slot is reset first, so slots beyond the platforms found read as null.
    platforms.fill(nullptr);
    cl_uint available = 0;
    try {
        if (clGetPlatformIDs(kMaxOpenCLPlatforms, platforms.data(), &available) != CL_SUCCESS)
            available = 0;
    } catch (...) {
        send(sinks.report, "Exception while trying to get OpenCL platform ids. Please check your OpenCL installation.");
        return false;
    }
    send(sinks.debug, "Found platforms: " + std::to_string(available));
    // Returning false is kept for "no platform at all"; a machine whose devices were all skipped
    // still returns true.
    if (available == 0) {
        send(sinks.report, "No OpenCL platforms found.\nPlease install OpenCL drivers for your hardware");
        return false;
    }

    const cl_uint count = std::min<cl_uint>(available, kMaxOpenCLPlatforms);
    for (cl_uint p = 0; p < count; ++p) {
        // Bit p of the mask skips platform p. For example, a mask of 5 (binary 101) skips
        // platforms 0 and 2.
        if (platformSkipMask & (1 << p))
            continue;
        // An exception stops the remaining platforms, but the devices already appended stay, get
        // sorted, and the call still returns true.
        if (!listPlatformDevices(platforms[p], devices, sinks))
            break;
    }

    if (devices.empty()) {
        send(sinks.report, "No suitable devices found.");
        return true;
    }
    // The stable sort keeps the discovery order among equal ratings.
    sortDevicesByRating(devices);
    for (size_t i = 0; i < devices.size(); ++i)
        send(sinks.debug, "Device " + std::to_string(i) + ": " + ratingText(devices[i]));
    return true;
}

// Creates the context first and attempts the queue only when the context exists; each step records
// its own OpenCL status.
DeviceContext createDeviceContext(cl_device_id device)
{
    DeviceContext result;
    result.context.reset(clCreateContext(nullptr, 1, &device, nullptr, nullptr, &result.contextStatus));
    // A handle returned with a failing status is dropped. queueStatus then keeps its default
    // CL_SUCCESS, so the null context is what signals failure.
    if (result.contextStatus != CL_SUCCESS || !result.context) {
        result.context.reset();
        return result;
    }
    // No properties: in order, no profiling. Layers rely on the order.
    result.queue.reset(clCreateCommandQueue(result.context.get(), device, 0, &result.queueStatus));
    // A failed queue leaves the context in place, and ready() reports false.
    if (result.queueStatus != CL_SUCCESS)
        result.queue.reset();
    return result;
}
