// The runtime's devices: listing, choosing a device, its context and queue,
// and their release.
#include "NNInference/NNInference.h"

#include "NNInference/cl_info.h"
#include "NNInference/nn_error_log.h"
#include "utils/debug_log.h"

#include <atomic>

namespace {

// Debug lines go to this temporary log only while `logging` is on.
constexpr const char* kLogFile = "ailayers.log";
// Source name and lines that the error texts of context and queue creation
// show; stable, so that users' reports can be matched.
constexpr const char* kSourceName = "NNInference";
constexpr int kContextCheckLine = 302;
constexpr int kQueueCheckLine = 315;

// These are program-wide atomics, so a test thread can set them while runtimes on other threads
// read them; -1 and `none` mean off.
std::atomic<int> injectedPosition{-1};
std::atomic<InjectedDeviceFailure> injectedStage{InjectedDeviceFailure::none};

} // namespace

void injectDeviceFailureForTests(int listPosition, InjectedDeviceFailure failure)
{
    injectedStage.store(failure);
    injectedPosition.store(listPosition);
}

bool NNInference::injectedFailure(InjectedDeviceFailure stage) const
{
    // All four conditions must hold. For example, with position 1 and stage sizing, only a runtime
    // whose chosen device sits at position 1 fails, and only when asked about sizing; a runtime
    // with no chosen device (-1) never fails.
    if (stage == InjectedDeviceFailure::none || injectedStage.load() != stage || listPosition_ < 0 ||
        injectedPosition.load() != listPosition_)
        return false;
    NNreportError("Injected failure of device " + std::to_string(listPosition_) + " for testing");
    return true;
}

NNInference::~NNInference()
{
    freeOpenCL();
}

void NNInference::debugLine(const std::string& text) const
{
    if (logging)
        addLineToTempLog(kLogFile, text);
}

bool NNInference::sortByRating(const DEVICES& a, const DEVICES& b)
{
    // The qualified call reaches the free function in DeviceList rather than this static member,
    // which would call itself.
    return ::sortByRating(a, b);
}

bool NNInference::getOpenCLDeviceList(std::vector<DEVICES>& devices, int platformSkipMask)
{
    DeviceListSinks sinks;
    // `report` is always set, while `debug` is set only while logging, so the listing's debug
    // lines are otherwise dropped.
    sinks.report = [](const std::string& text) { NNreportError(text); };
    if (logging)
        sinks.debug = [](const std::string& line) { addLineToTempLog(kLogFile, line); };
    const bool found = listOpenCLDevices(devices, platformSkipMask, platforms, sinks);
    // The cached description is cleared whenever a platform exists, and initialize then rebuilds
    // it for the chosen device.
    if (found) {
        deviceDescription.clear();
        deviceCount = static_cast<int32_t>(devices.size());
    }
    return found;
}

bool NNInference::initialize(int deviceIndex, bool loggingOn, std::string name, int platformSkipMask)
{
    logging = loggingOn;
    modelName = std::move(name);
    if (logging) {
        globalLogging.store(true);
        debugLine("***************Initializing NNInference ******************");
    }

    std::vector<DEVICES> list;
    // The list is rebuilt on every call, and `deviceIndex` refers to this fresh list. An empty
    // list passes this check and is reported by the index check below.
    if (!getOpenCLDeviceList(list, platformSkipMask))
        return false;

    if (deviceIndex < 0 || static_cast<size_t>(deviceIndex) >= list.size()) {
        NNreportError("All devices failed for " + modelName + ": " + std::to_string(deviceIndex) +
                      "\nPlease install or update OpenCL drivers for your hardware\n");
        return false;
    }
    debugLine("Using device " + std::to_string(deviceIndex));

    const DEVICES& entry = list[static_cast<size_t>(deviceIndex)];
    device = entry.deviceId;
    listPosition_ = deviceIndex;
    const std::string vendor = clDeviceInfoText(device, CL_DEVICE_VENDOR);
    deviceName = deviceNameText(vendor, entry);
    // Sets the header that the error log shows for this device's later reports.
    oclErrorLog.setPendingHeader(modelName + " " + deviceName);
    deviceDescription = deviceDescriptionText(vendor, entry, list.size());

    DeviceContext created = createDeviceContext(device);
    __oclCheckErrorEX(created.contextStatus, CL_SUCCESS, nullptr, kSourceName, kContextCheckLine, std::string());
    debugLine("Created Context: " + std::to_string(created.contextStatus));
    // Without a context, the queue's status is neither reported nor logged, and any context or
    // queue held from before is kept.
    if (!created.context) {
        initialized = false;
        return false;
    }
    __oclCheckErrorEX(created.queueStatus, CL_SUCCESS, nullptr, kSourceName, kQueueCheckLine, std::string());
    debugLine("Created queue: " + std::to_string(created.queueStatus));

    // Should a context still be held, its queue is released before it.
    queue = std::move(created.queue);
    context = std::move(created.context);
    // At this point a context exists, so `initialized` depends only on the queue.
    initialized = static_cast<bool>(queue);
    return initialized;
}

void NNInference::freeOpenCL()
{
    // The network is unloaded first, so its device objects go before the queue and context they
    // were made on.
    model.unload();
    if (queue) {
        // Flushing and then finishing waits for every queued command before the queue is released.
        clFlush(queue.get());
        clFinish(queue.get());
        queue.reset();
    }
    context.reset();
    initialized = false;
    // Clearing this flag makes the network count as unsized after its images are gone.
    model.sizesCalculated = false;
}
