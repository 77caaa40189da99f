#include "filter/filter_entry.h"

#include "filter/action_parameters.h"
#include "filter/filter_run.h"
#include "filter/host/host_kit.h"
#include "filter/host_buffer.h"
#include "filter/parameters_handle.h"

#include <optional>

namespace {

bool needsBothSuites(const FilterRecord* record)
{
    return record->hostSignature != hostSignatureAffP && record->hostSignature != hostSignaturePffA;
}

// The named suite through the host's basic suite; null, with -30900 set, when
// the host has no basic suite or does not give the suite.
template <typename Suite>
const Suite* acquireSuite(Globals* globals, const char* name, int32_t version)
{
    const void* suite = nullptr;
    if (!sSPBasic || !sSPBasic->acquireSuite || sSPBasic->acquireSuite(name, version, &suite) != 0 || !suite) {
        setResult(globals, resultHostInsufficient);
        return nullptr;
    }
    return static_cast<const Suite*>(suite);
}

} // namespace

void InitGlobals(Globals* globals)
{
    globals->documentInfo = globals->filterRecord->documentInfo;
    if (needsBothSuites(globals->filterRecord))
        globals->channelPortsSuite =
            acquireSuite<ChannelPortsSuite3>(globals, channelPortsSuiteName, channelPortsSuiteVersion);
    globals->bufferSuite = acquireSuite<BufferSuite2>(globals, bufferSuiteName, bufferSuiteVersion);
    ValidateParameters(globals);
}

bool ValidateParameters(Globals* globals)
{
    FilterRecord* record = globals->filterRecord;
    // A handle too short for the settings (an older layout's) can never be
    // read: kept, it ended every start with "out of memory" for the rest of
    // the host's session. It is replaced, as a missing one is made.
    const HandleProcs* procs = record->handleProcs;
    if (record->parameters && procs && procs->getSize && procs->disposeHandle &&
        procs->getSize(record->parameters) < parametersHandleSize) {
        procs->disposeHandle(record->parameters);
        record->parameters = nullptr;
    }
    if (!record->parameters) {
        record->parameters = HostNewHandle(record->handleProcs, parametersHandleSize);
        if (!record->parameters) {
            setResult(globals, resultOutOfMemory);
            return false;
        }
        writeParametersHandle(record, FilterParameters());
    }
    return readParametersHandle(record).has_value();
}

void DoParameters(Globals* globals)
{
    if (!ValidateParameters(globals))
        return;
    FilterParameters values = *readParametersHandle(globals->filterRecord);
    values.showDialog = 1;
    writeParametersHandle(globals->filterRecord, values);
}

void DoPrepare(Globals* globals)
{
    ValidateParameters(globals);
}

void DoStart(Globals* globals)
{
    FilterRecord* record = globals->filterRecord;
    // Everything below reads and records through the handle.
    if (!ValidateParameters(globals)) {
        setResult(globals, resultOutOfMemory);
        return;
    }
    // A played step's settings become the filter's only when its start is
    // not cancelled: closing the dialog it showed, or the host's abort,
    // leaves the last settings for the next repeat.
    const Globals unplayed = *globals;
    ReadScriptParams(globals);
    globals->documentInfo = record->documentInfo;

    const std::optional<FilterParameters> before = readParametersHandle(record);
    if (!before) {
        setResult(globals, resultOutOfMemory);
        return;
    }
    FilterParameters values = *before;
    if (values.showDialog) {
        DoEffect(globals, true);
        values.showDialog = 0;
    } else {
        DoEffect(globals, false);
    }
    if (currentResult(globals) == resultUserCancelled)
        restoreBoundSettings(globals, unplayed);

    values.strength = globals->alpha;
    values.warmth = globals->secondAlpha;
    values.layerOption = globals->mask ? 1 : 0;
    values.resolution = globals->resolution;
    values.autoMask = globals->autoMask ? 1 : 0;
    values.skinType = globals->skinType;
    writeParametersHandle(record, values);
    ReleaseProxyMemory(globals);
}

void DoFinish(Globals* globals)
{
    WriteScriptParams(globals);
}

void DoEffect(Globals* globals, bool showDialog)
{
    const DocumentDescription* document = globals->documentInfo;
    if (!document) {
        setResult(globals, resultHostInsufficient);
        return;
    }
    ReadChannelDesc* targets =
        document->targetCompositeChannels ? document->targetCompositeChannels : document->alphaChannels;
    HostBuffer pixelBuffer;
    UpdateLayers(false, globals, targets, document->selection, pixelBuffer, 0, 0, 0, showDialog);
}

void ReleaseProxyMemory(Globals* globals)
{
    const BufferSuite2* suite = globals->bufferSuite;
    for (int i = 2; i >= 0; --i) {
        if (globals->proxyBuffers[i] && suite && suite->disposeBuffer)
            suite->disposeBuffer(&globals->proxyBuffers[i]);
        globals->proxyBuffers[i] = nullptr;
    }
}

void runFilterSelector(int16_t selector, void* record, intptr_t* data, int16_t* result)
{
    if (selector == filterSelectorAbout) {
        sSPBasic = record ? static_cast<AboutRecord*>(record)->sSPBasic : nullptr;
        return;
    }
    FilterRecord* filterRecord = static_cast<FilterRecord*>(record);
    // Without a record or a place for our state there is nothing to work on.
    if (!filterRecord || !data) {
        *result = resultUnexpected;
        return;
    }
    sSPBasic = filterRecord->sSPBasic;

    const bool fresh = *data == 0;
    Globals* globals = AllocateGlobals<Globals>(data, [&](Globals& block) {
        block.result = result;
        block.filterRecord = filterRecord;
        *result = resultNoError;
        InitGlobals(&block);
    });
    if (!globals) {
        *result = resultOutOfMemory;
        return;
    }
    if (!fresh) {
        globals->result = result;
        globals->filterRecord = filterRecord;
        *result = resultNoError;
    }

    if (needsBothSuites(filterRecord) && (!globals->channelPortsSuite || !globals->bufferSuite)) {
        *result = resultHostInsufficient;
        return;
    }

    switch (selector) {
    case filterSelectorParameters:
        DoParameters(globals);
        break;
    case filterSelectorPrepare:
        DoPrepare(globals);
        break;
    case filterSelectorStart:
        DoStart(globals);
        break;
    case filterSelectorFinish:
        DoFinish(globals);
        break;
    default: // continue, and selectors this filter does not know
        break;
    }
}

int16_t ShowVersionAlert(const char* /*neededVersion*/, const char* /*hostVersion*/)
{
    return resultNoError;
}
