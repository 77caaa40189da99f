// OpenCL devices of the machine, rated and sorted, best first; index 0 of the
// list is the device a runtime tries first, and the back-end falls back along
// the list.
//
// Rating: CPU 1, accelerator 100, GPU 1000 (500 when its name holds "Intel"),
// any other or combined type 0. A GPU with 1400 MB of memory or less is left
// out. Equal ratings keep the order in which the devices were found (platform
// order, then device order).
//
// Usage (the runtime's device listing and initialization):
//
//   bool NNInference::getOpenCLDeviceList(std::vector<DEVICES>& devices, int platformSkipMask)
//   {
//       DeviceListSinks sinks;
//       sinks.report = [](const std::string& text) { NNreportError(text); };
//       if (logging)
//           sinks.debug = [](const std::string& line) { addLineToTempLog("ailayers.log", line); };
//       const bool found = listOpenCLDevices(devices, platformSkipMask, platforms, sinks);
//       if (found) {  // a platform exists: the listing went ahead
//           deviceDescription.clear();
//           deviceCount = static_cast<int>(devices.size());
//       }
//       return found;
//   }
//
//   initialize, after choosing entry `e` of the list:
//       const std::string vendor = clDeviceInfoText(e.deviceId, CL_DEVICE_VENDOR);
//       deviceName = deviceNameText(vendor, e);
//       oclErrorPrefix = modelName + " " + deviceName;
//       deviceDescription = deviceDescriptionText(vendor, e, list.size());
//       DeviceContext dc = createDeviceContext(e.deviceId);
//       // report dc.contextStatus, then (when a context exists) dc.queueStatus;
//       // move dc.context and dc.queue into the runtime; initialized = dc.ready().
//   freeOpenCL: clFlush and clFinish the queue before releasing it.
#pragma once

#include "utils/cl_handle.h"

#include <CL/cl.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int kMaxOpenCLPlatforms = 5;
constexpr int kMaxOpenCLDevicesPerPlatform = 5;
constexpr size_t kDeviceTextSize = 200;
// GPUs with this much memory or less are too small for the networks.
constexpr int32_t kMinGpuMemoryMB = 1400;

// One entry of the device list; a plain record copied by value.
struct DEVICES {
    char platformName[kDeviceTextSize] = {}; // CL_PLATFORM_NAME, at most 199 characters, terminated
    char deviceName[kDeviceTextSize] = {};   // CL_DEVICE_NAME, at most 199 characters, terminated
    cl_device_id deviceId = nullptr;
    int32_t rating = 0;                      // higher is better
    int32_t memoryMB = 0;                    // global memory in whole MiB, rounded down
    uint64_t maxWorkGroupSize = 0;
    uint64_t maxWorkItemSizes[3] = {};
};

using PlatformIds = std::array<cl_platform_id, kMaxOpenCLPlatforms>;

// Where the listing's texts go: `report` gets the error-log messages, `debug`
// the debug-log lines. Either may be empty, and then that text is dropped.
struct DeviceListSinks {
    std::function<void(const std::string&)> report;
    std::function<void(const std::string&)> debug;
};

// --- Pure helpers (no OpenCL calls) -----------------------------------------

// The preference of a device of `type` (the exact CL_DEVICE_TYPE value); only
// a GPU's name matters, and only "Intel" as written.
int32_t rateDevice(cl_device_type type, const std::string& deviceName);

// True for a GPU (type exactly CL_DEVICE_TYPE_GPU) of kMinGpuMemoryMB or less.
bool isGpuMemoryTooSmall(cl_device_type type, int32_t memoryMB);

// The list's order: true when `a` is rated higher than `b`.
bool sortByRating(const DEVICES& a, const DEVICES& b);

// Sorts by rating, best first; equal ratings keep their order.
void sortDevicesByRating(std::vector<DEVICES>& devices);

// Copies `text` into a record field, cut to 199 characters, terminated.
void copyDeviceText(char (&field)[kDeviceTextSize], const std::string& text);

// vendor + " - " + the entry's device name.
std::string deviceNameText(const std::string& vendor, const DEVICES& entry);

// The engine information text of a chosen device: name line, memory, work
// group and work item sizes and the number of listed devices, one per line,
// with no line feed at the end.
std::string deviceDescriptionText(const std::string& vendor, const DEVICES& entry, size_t deviceCount);

// --- OpenCL ------------------------------------------------------------------

// Lists the devices of up to 5 platforms (up to 5 devices each), skipping
// platform p when bit p of `platformSkipMask` is set, rates them, appends them
// to `devices` and sorts the whole list. `platforms` receives the platform ids
// (unused slots null). True when at least one platform exists, even when no
// device qualified.
bool listOpenCLDevices(std::vector<DEVICES>& devices, int platformSkipMask, PlatformIds& platforms,
                       const DeviceListSinks& sinks);

// A context for one device and one in-order command queue on it, as a runtime
// holds them. The queue is attempted only when the context was created.
struct DeviceContext {
    ClContext context;
    ClQueue queue;
    cl_int contextStatus = CL_SUCCESS;
    cl_int queueStatus = CL_SUCCESS;
    bool ready() const { return context && queue; }
};

DeviceContext createDeviceContext(cl_device_id device);
