// The host filter interface: action descriptors. When the host
// records or plays an action, a filter's settings travel as keyed values in
// a descriptor (a handle) that the host's descriptor procedures read and
// write. Procedures answer 0 for success.
#pragma once

#include "filter/host/host_basics.h"
#include "filter/host/host_handles.h"

#include <cstdint>

// Value types of descriptor keys.
constexpr uint32_t descriptorTypeBoolean = fourCharCode("bool");
constexpr uint32_t descriptorTypeInteger = fourCharCode("long");
constexpr uint32_t descriptorTypeFloat = fourCharCode("doub");

// What the host asks of the dialog when it plays an action.
enum PlayDialog : int16_t {
    playDialogDontDisplay = 0,
    playDialogDisplay = 1,
    playDialogSilent = 2,
};

// Opaque tokens of an open reader and writer.
typedef struct HostDescriptorReader* ReadDescriptorRef;
typedef struct HostDescriptorWriter* WriteDescriptorRef;

struct ReadDescriptorProcs {
    // A reader of `descriptor`; `expectedKeys` (zero-terminated) may be null.
    // Null when none can be opened.
    ReadDescriptorRef (*openReader)(HostHandle descriptor, const uint32_t* expectedKeys);
    int16_t (*closeReader)(ReadDescriptorRef reader);
    // The next key and its type; false when there is none left.
    bool (*getKey)(ReadDescriptorRef reader, uint32_t* key, uint32_t* type, int32_t* flags);
    int16_t (*getInteger)(ReadDescriptorRef reader, int32_t* value);
    int16_t (*getFloat)(ReadDescriptorRef reader, double* value);
    int16_t (*getBoolean)(ReadDescriptorRef reader, bool* value);
};

struct WriteDescriptorProcs {
    WriteDescriptorRef (*openWriter)();
    // Ends the writer and hands the new descriptor to the caller.
    int16_t (*closeWriter)(WriteDescriptorRef writer, HostHandle* descriptor);
    int16_t (*putInteger)(WriteDescriptorRef writer, uint32_t key, int32_t value);
    int16_t (*putFloat)(WriteDescriptorRef writer, uint32_t key, const double* value);
    int16_t (*putBoolean)(WriteDescriptorRef writer, uint32_t key, bool value);
};

struct DescriptorParameters {
    int16_t playInfo;   // PlayDialog
    int16_t recordInfo; // not read by the filter
    // The descriptor of the action being played (null for none); after the
    // finish step, the one the filter recorded.
    HostHandle descriptor;
    ReadDescriptorProcs* readProcs;
    WriteDescriptorProcs* writeProcs;
};
