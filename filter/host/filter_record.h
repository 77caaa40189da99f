// The host filter interface: the records the host hands the filter
// entry, and the entry itself. Everything the filter reads of the host is
// reached from here.
#pragma once

#include "filter/host/host_basics.h"
#include "filter/host/host_descriptors.h"
#include "filter/host/host_document.h"
#include "filter/host/host_handles.h"
#include "filter/host/host_suites.h"

#include <cstdint>

// Reports `done` of `total`.
typedef void (*ProgressProc)(int32_t done, int32_t total);
// True asks the filter to stop.
typedef bool (*AbortProc)();
// Fills or takes the planes and rectangles requested in the advance-state
// fields of the filter record; 0 for success.
typedef int16_t (*AdvanceStateProc)();

struct FilterRecord {
    uint32_t hostSignature;
    int16_t imageMode; // ImageMode
    AbortProc abortProc;
    ProgressProc progressProc;
    // Kept by the host between calls; the filter makes it when missing.
    HostHandle parameters;
    HandleProcs* handleProcs;
    DescriptorParameters* descriptorParameters;
    DocumentDescription* documentInfo;
    SPBasicSuite* sSPBasic;

    // Advance state. The filter sets the rectangles and planes it wants
    // (planes inclusive, a colour plane or the transparency after them) and
    // calls advanceState; the host then points the data fields at the input,
    // at the output (holding the layer's current values) and at the
    // selection mask. An empty rectangle asks for nothing; an output handed
    // out is taken at the next call or when the filter call returns.
    AdvanceStateProc advanceState;
    Rect16 inRect;
    int16_t inLoPlane;
    int16_t inHiPlane;
    const void* inData;
    int32_t inRowBytes;
    Rect16 outRect;
    int16_t outLoPlane;
    int16_t outHiPlane;
    void* outData;
    int32_t outRowBytes;
    bool haveMask; // the host offers the selection as a mask
    Rect16 maskRect;
    const void* maskData;
    int32_t maskRowBytes;
};

// The record of the about selector.
struct AboutRecord {
    SPBasicSuite* sSPBasic;
};

// The filter entry: `record` is an AboutRecord for the about selector and a
// FilterRecord otherwise; `data` is the slot where the host keeps the
// plug-in's state between calls; the outcome goes to *result.
typedef void (*PluginEntryProc)(int16_t selector, void* record, intptr_t* data, int16_t* result);
