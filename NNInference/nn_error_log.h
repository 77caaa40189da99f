// The inference engine's error reporting.
//
// `oclErrorLog` collects the engine's messages for the runtime, which hands
// them upwards and empties the log. A header naming the model and device
// (`oclErrorPrefix`, the pending header) is written once, on its own line,
// before the first message that follows a change of header. The log is
// program-wide and reported to from the prediction thread and the host's
// thread alike, so every access takes its lock.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

class OclErrorLog {
public:
    // Appends `message` and a line feed, preceded by the pending header when
    // it differs from the header written last (NNreportError).
    void report(const std::string& message);
    // Appends a formatted OpenCL failure; into an empty log the pending
    // header goes first, without a line feed (__oclCheckErrorEX).
    void reportOpenCL(const std::string& text);
    // Appends text as it stands (the back-end's device-switch notes).
    void append(const std::string& text);

    std::string text() const;
    bool empty() const;
    // Returns the collected text and empties the log.
    std::string take();
    void clear();

    // The pending header (`oclErrorPrefix`), "GPU " until a runtime names its
    // device, and the header written last (`prefix`).
    void setPendingHeader(std::string header);
    std::string pendingHeader() const;
    std::string lastHeader() const;

private:
    mutable std::mutex mutex_;
    std::string log_;
    std::string oclErrorPrefix_ = "GPU ";
    std::string prefix_;
};

extern OclErrorLog oclErrorLog;

// Appends an engine message to the error log.
void NNreportError(std::string message);

// Checks an OpenCL status: when it differs from `expected` a text naming the
// code, the source and the line goes to the error log (and to the debug log
// when `globalLogging` is on), then `cleanup`, when given, is called with the
// code. A status of 0 that was not expected shows the code -9999.
void __oclCheckErrorEX(int status, int expected, void (*cleanup)(int), const char* file, int line,
                       std::string extra);

// The text __oclCheckErrorEX appends for `code`.
std::string formatOpenCLError(int code, const char* file, int line, const std::string& extra);
// The OpenCL 1.0 name of a status code ("" for -13 to -29, "Unspecified
// Error" outside -1 to -63).
const char* openCLErrorName(int code);

// Checks a status against CL_SUCCESS; `source` names the calling class.
#define NN_CHECK_CL(status, source) __oclCheckErrorEX((status), 0, nullptr, (source), __LINE__, std::string())

// Set by the first runtime initialised with logging on, never cleared:
// switches the engine's debug lines, including the error texts above.
extern std::atomic<bool> globalLogging;

// The runtime's message sink; the back-end puts its own in place.
using ErrorCallback = void (*)(std::string text);
extern std::atomic<ErrorCallback> errorCallback;
// The sink's initial value: the text and a line feed to standard error.
void errorCallbackConsole(std::string text);
// Hands a text to the current sink.
void sendToErrorCallback(const std::string& text);
