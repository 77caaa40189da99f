/*
 * Holds the program-wide error log and the OpenCL status checker that feeds it. Engine messages go
 * through report, which writes the pending header once per change. OpenCL failures are formatted,
 * copied to the debug log when logging is on, and appended through reportOpenCL. Callers drain the
 * log with take. All log state sits behind one mutex, while the message sink is a separate atomic
 * pointer that starts at the console writer.
 */
#include "NNInference/nn_error_log.h"

#include "utils/debug_log.h"

#include <cstdio>
#include <iostream>

OclErrorLog oclErrorLog;
std::atomic<bool> globalLogging{false};
// Because the sink starts as the console writer, messages reach standard error before any runtime
// installs its own sink.
std::atomic<ErrorCallback> errorCallback{&errorCallbackConsole};

void OclErrorLog::report(const std::string& message)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A pending header equal to the last one written is cleared, not repeated. This empties the
    // pending header itself: after "A" is written once, the next report clears it, and later
    // reports carry no header until setPendingHeader is called again.
    if (oclErrorPrefix_ == prefix_)
        oclErrorPrefix_.clear();
    if (!oclErrorPrefix_.empty())
        log_ += oclErrorPrefix_ + "\n";
    log_ += message + "\n";
    // This records what was just written, or an empty string when nothing was, for the next report
    // to compare against.
    prefix_ = oclErrorPrefix_;
}

void OclErrorLog::reportOpenCL(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the first OpenCL text in an empty log gets the header, joined to it with no separator.
    // Setting prefix_ stops a following report from writing the header a second time.
    if (log_.empty()) {
        log_ = oclErrorPrefix_;
        prefix_ = oclErrorPrefix_;
    }
    log_ += text;
}

void OclErrorLog::append(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    log_ += text;
}

std::string OclErrorLog::text() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

bool OclErrorLog::empty() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return log_.empty();
}

std::string OclErrorLog::take()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::string taken;
    // The swap hands over the text and empties log_ in one locked step, so text appended by
    // another thread cannot fall between a read and a clear.
    taken.swap(log_);
    return taken;
}

void OclErrorLog::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
}

void OclErrorLog::setPendingHeader(std::string header)
{
    std::lock_guard<std::mutex> lock(mutex_);
    oclErrorPrefix_ = std::move(header);
}

std::string OclErrorLog::pendingHeader() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return oclErrorPrefix_;
}

std::string OclErrorLog::lastHeader() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return prefix_;
}

void NNreportError(std::string message)
{
    oclErrorLog.report(message);
}

const char* openCLErrorName(int code)
{
    static const char* const low[] = {
        "CL_DEVICE_NOT_FOUND",                 // -1
        "CL_DEVICE_NOT_AVAILABLE",             // -2
        "CL_COMPILER_NOT_AVAILABLE",           // -3
        "CL_MEM_OBJECT_ALLOCATION_FAILURE",    // -4
        "CL_OUT_OF_RESOURCES",                 // -5
        "CL_OUT_OF_HOST_MEMORY",               // -6
        "CL_PROFILING_INFO_NOT_AVAILABLE",     // -7
        "CL_MEM_COPY_OVERLAP",                 // -8
        "CL_IMAGE_FORMAT_MISMATCH",            // -9
        "CL_IMAGE_FORMAT_NOT_SUPPORTED",       // -10
        "CL_BUILD_PROGRAM_FAILURE",            // -11
        "CL_MAP_FAILURE",                      // -12
    };
    static const char* const invalid[] = {
        "CL_INVALID_VALUE",                    // -30
        "CL_INVALID_DEVICE_TYPE",              // -31
        "CL_INVALID_PLATFORM",                 // -32
        "CL_INVALID_DEVICE",                   // -33
        "CL_INVALID_CONTEXT",                  // -34
        "CL_INVALID_QUEUE_PROPERTIES",         // -35
        "CL_INVALID_COMMAND_QUEUE",            // -36
        "CL_INVALID_HOST_PTR",                 // -37
        "CL_INVALID_MEM_OBJECT",               // -38
        "CL_INVALID_IMAGE_FORMAT_DESCRIPTOR",  // -39
        "CL_INVALID_IMAGE_SIZE",               // -40
        "CL_INVALID_SAMPLER",                  // -41
        "CL_INVALID_BINARY",                   // -42
        "CL_INVALID_BUILD_OPTIONS",            // -43
        "CL_INVALID_PROGRAM",                  // -44
        "CL_INVALID_PROGRAM_EXECUTABLE",       // -45
        "CL_INVALID_KERNEL_NAME",              // -46
        "CL_INVALID_KERNEL_DEFINITION",        // -47
        "CL_INVALID_KERNEL",                   // -48
        "CL_INVALID_ARG_INDEX",                // -49
        "CL_INVALID_ARG_VALUE",                // -50
        "CL_INVALID_ARG_SIZE",                 // -51
        "CL_INVALID_KERNEL_ARGS",              // -52
        "CL_INVALID_WORK_DIMENSION",           // -53
        "CL_INVALID_WORK_GROUP_SIZE",          // -54
        "CL_INVALID_WORK_ITEM_SIZE",           // -55
        "CL_INVALID_GLOBAL_OFFSET",            // -56
        "CL_INVALID_EVENT_WAIT_LIST",          // -57
        "CL_INVALID_EVENT",                    // -58
        "CL_INVALID_OPERATION",                // -59
        "CL_INVALID_GL_OBJECT",                // -60
        "CL_INVALID_BUFFER_SIZE",              // -61
        "CL_INVALID_MIP_LEVEL",                // -62
        "CL_INVALID_GLOBAL_WORK_SIZE",         // -63
    };
    // Codes -1 to -12 index the first table by -code - 1, so -5 gives entry 4,
    // CL_OUT_OF_RESOURCES.
    if (code <= -1 && code >= -12)
        return low[-code - 1];
    if (code <= -13 && code >= -29)
        return "";
    // Codes -30 to -63 index the second table by -code - 30, so -54 gives entry 24,
    // CL_INVALID_WORK_GROUP_SIZE.
    if (code <= -30 && code >= -63)
        return invalid[-code - 30];
    // Positive codes, 0 and anything below -63, including -9999, end here.
    return "Unspecified Error";
}

std::string formatOpenCLError(int code, const char* file, int line, const std::string& extra)
{
    return "!!! Error # " + std::to_string(code) + " (" + openCLErrorName(code) + ") at line " +
           std::to_string(line) + " , in file " + (file ? file : "") + " !!!\n\n" + extra + "\n\n";
}

void __oclCheckErrorEX(int status, int expected, void (*cleanup)(int), const char* file, int line, std::string extra)
{
    if (status == expected)
        return;
    // A 0 status arriving here means a non-zero result was expected, so both the text and the
    // cleanup callback receive -9999 instead of 0.
    const int code = status == 0 ? -9999 : status;
    const std::string text = formatOpenCLError(code, file, line, extra);
    if (globalLogging.load())
        addLineToTempLog("ailayers.log", text);
    oclErrorLog.reportOpenCL(text);
    // Cleanup runs last, after the text is already in the error log.
    if (cleanup)
        cleanup(code);
}

void errorCallbackConsole(std::string text)
{
    std::cerr << text << "\n";
    std::cerr.flush();
}

void sendToErrorCallback(const std::string& text)
{
    // The pointer is loaded once into a local, so the null test and the call use the same sink
    // even if another thread replaces it meanwhile. A null sink drops the text.
    ErrorCallback sink = errorCallback.load();
    if (sink)
        sink(text);
}
