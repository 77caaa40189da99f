#include "filter/filter_run.h"

#include "AILayers/AILayers.h"
#include "engine/RetouchableSize.h"
#include "filter/layer_data.h"
#include "filter/pixel_converters.h"
#include "filter/rgb_copy.h"
#include "filter/run_layout.h"
#include "filter/run_planes.h"
#include "product/PhotoCreator.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// The run whose GetOutputImage is in progress, for filterProgressCallback.
Globals* gbl = nullptr;

// Points gbl at the run for one scope, however it ends.
class ProgressTarget {
public:
    explicit ProgressTarget(Globals* globals) { gbl = globals; }
    ~ProgressTarget() { gbl = nullptr; }
    ProgressTarget(const ProgressTarget&) = delete;
    ProgressTarget& operator=(const ProgressTarget&) = delete;
};

const char* const layerMaskMissing = "Please create a layer mask before applying the plugin!";

void reportHostProgress(const Globals* globals, int32_t done)
{
    if (globals->filterRecord->progressProc)
        globals->filterRecord->progressProc(done, 100);
}

void bindGlobals(PhotoEngine& engine, Globals* globals)
{
    engine.SetAlpha(globals->alpha);
    if (engine.resolutionEnabled)
        engine.SetResolution(globals->resolution);
    if (engine.layerOptionEnabled)
        engine.SetMask(globals->mask);
    if (!engine.autoMaskLabel.empty())
        engine.SetAutoMask(globals->autoMask);
    if (engine.secondAlphaRef)
        engine.SetSecondAlpha(globals->secondAlpha);
}

bool verdictWrites(EngineStatus status)
{
    return status == EngineStatus::Running || status == EngineStatus::Applied;
}

// The final processing. The result is accepted only when this call computed
// it: delivered, counted as a new full-resolution result, no error raised
// meanwhile, the engine's verdict still one that writes. Anything else is a
// failure, unless the user or the host stopped it (closed, aborted).
EngineStatus computeResult(PhotoEngine& engine, Globals* globals, std::unique_ptr<float[]>& result)
{
    reportHostProgress(globals, 0);
    ProgressTarget target(globals);
    const uint64_t resultsBefore = engine.completedResults.load();
    const bool errorBefore = engine.errorFlag;
    float* delivered = nullptr;
    const bool noLayerMask = globals->documentInfo->targetLayerMask == nullptr;
    const bool returned = engine.GetOutputImage(delivered, filterProgressCallback, noLayerMask);
    result.reset(delivered);

    EngineStatus status = engine.status.load();
    const bool computedNow = returned && result && engine.completedResults.load() != resultsBefore &&
                             !(engine.errorFlag && !errorBefore);
    if ((!computedNow || !verdictWrites(status)) && status != EngineStatus::Closed &&
        status != EngineStatus::Aborted) {
        status = EngineStatus::Failed;
        result.reset();
    }
    return status;
}

ReadChannelDesc* alphaChannelOf(const DocumentDescription& document, bool needsLayerMask)
{
    if (needsLayerMask && document.targetLayerMask)
        return document.targetLayerMask;
    return document.targetTransparency;
}

void writeBack(Globals* globals, const RunLayout& layout, ReadChannelDesc* selection, HostBuffer& pixels,
               float* rgba, bool needsLayerMask)
{
    // The selection matters to the ChannelPorts path only: advance state
    // hands its own mask with each output.
    HostBuffer selectionBuffer;
    const void* selectionData = nullptr;
    if (selection && layout.writesThroughPorts) {
        const uint64_t bytes = layout.pixelCount * uint64_t(layout.selectionDepth / 8);
        if (!selectionBuffer.allocate(globals->bufferSuite, size_t(bytes))) {
            setResult(globals, resultOutOfMemory);
            return;
        }
        selection->bounds = layout.area;
        // Without the selection, no pixel can be told selected: nothing is
        // written rather than the whole area.
        if (!ReadLayerData(globals, selection, selectionBuffer.data(), selectionBuffer.size())) {
            setResult(globals, resultProcessingFailed);
            return;
        }
        selectionData = selectionBuffer.data();
    }

    imagePremultiplyAlphaToWhite(rgba, layout.pixelCount);
    AlphaTarget alpha;
    // Through advance state a layer without transparency has no plane 3 to
    // hand out, and asking for it would fail the run after its colour planes
    // were written. So, as through the ports, the alpha goes only where the
    // layer has it.
    alpha.wanted = globals->mask && (layout.writesThroughPorts || globals->documentInfo->targetTransparency);
    if (alpha.wanted && layout.writesThroughPorts)
        alpha.channel = alphaChannelOf(*globals->documentInfo, needsLayerMask);
    writePlanes(globals, layout, rgba, pixels, selectionData, alpha);
}

// Why planRun refused the area, for the host's console.
std::string badAreaReason(const RunLayout& layout)
{
    const std::string size = std::to_string(layout.width) + " x " + std::to_string(layout.height) + " pixels";
    if (layout.width <= 0 || layout.height <= 0)
        return "the area to retouch is empty: " + size;
    return "the area to retouch is too large for this host: " + size;
}

} // namespace

void restoreBoundSettings(Globals* globals, const Globals& before)
{
    globals->alpha = before.alpha;
    globals->secondAlpha = before.secondAlpha;
    globals->resolution = before.resolution;
    globals->mask = before.mask;
    globals->autoMask = before.autoMask;
}

void filterProgressCallback(void* engine, float percent)
{
    if (!gbl || !gbl->filterRecord)
        return;
    const FilterRecord* record = gbl->filterRecord;
    if (record->progressProc) {
        const float bounded = percent > 0.0f ? (percent < 100.0f ? percent : 100.0f) : 0.0f;
        record->progressProc(int32_t(bounded), 100);
    }
    if (record->abortProc && record->abortProc() && engine)
        static_cast<PhotoEngine*>(engine)->status = EngineStatus::Aborted;
}

void UpdateLayers(bool /*unused*/, Globals* globals, ReadChannelDesc* targets, ReadChannelDesc* selection,
                  HostBuffer& pixelBuffer, uint32_t /*unused1*/, uint32_t /*unused2*/, uint32_t /*unused3*/,
                  bool showDialog)
{
    RunLayout layout;
    const int16_t refusal = planRun(globals, targets, selection, layout);
    if (refusal != resultNoError) {
        if (refusal == resultBadArea)
            std::fprintf(stderr, "Error loading the image from the layer: %s\n", badAreaReason(layout).c_str());
        else if (refusal == resultProcessingFailed)
            std::fprintf(stderr, "Error loading the image from the layer: a grey document cannot be retouched; "
                                 "convert it to RGB first\n");
        setResult(globals, refusal);
        return;
    }
    // Refused before the engine is made and the dialog shown: nothing would
    // be computed. The host shows only the code; the reason goes to its
    // console.
    const std::string tooSmall = photoTooSmallReason(layout.width, layout.height, "the area to retouch");
    if (!tooSmall.empty()) {
        std::fprintf(stderr, "Error loading the image from the layer: %s\n", tooSmall.c_str());
        setResult(globals, resultBadArea);
        return;
    }
    const DocumentDescription& document = *globals->documentInfo;

    std::unique_ptr<PhotoEngine> engine = std::make_unique<PhotoCreator>(false);
    engine->InitAILayers(ModelSystem::OpenCL);
    // Without the retouch network nothing can be computed: the run ends
    // here, before the dialog, whose window would be the only other place
    // to say why.
    std::string failure, notices;
    if (!engine->loadNetworksTellingWhy(failure, notices)) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        setResult(globals, resultProcessingFailed);
        return;
    }
    // The repeat and play runs open no window to show them.
    if (!notices.empty())
        std::fprintf(stderr, "%s\n", notices.c_str());

    if (targets &&
        !pixelBuffer.allocate(globals->bufferSuite, size_t(layout.pixelCount * uint64_t(layout.depth / 8)))) {
        setResult(globals, resultOutOfMemory);
        return;
    }
    // planRun has kept both sides within the engine's int sizes.
    std::unique_ptr<float[]> image = allocateRgbImage(uint32_t(layout.width), uint32_t(layout.height));
    if (!image) {
        setResult(globals, resultOutOfMemory);
        return;
    }

    const int planesRead = readPlanes(globals, layout, targets, pixelBuffer, image.get(), engine->bitDepth);
    if (planesRead < 3) {
        // A failed advance-state call keeps its own code.
        if (currentResult(globals) != resultUnexpected)
            setResult(globals, resultProcessingFailed);
        return;
    }

    if (showDialog)
        engine->imageHandler.LoadICCProfile(const_cast<void*>(document.iccProfileData), document.iccProfileSize,
                                            nullptr, engine->errorFlag, engine->errorText);
    // The layout was checked above: what the engine can still refuse is a
    // photo the memory left cannot hold. The dialog would open on nothing
    // (the standalone start screen) and the run end with no word.
    if (!engine->LoadTexture(image.release(), int(layout.width), int(layout.height), planesRead)) {
        std::fprintf(stderr, "Error loading the image from the layer: %s\n", engine->intakeFailure.c_str());
        setResult(globals, resultOutOfMemory);
        return;
    }
    bindGlobals(*engine, globals);
    if (engine->needsLayerMask && !document.targetLayerMask)
        engine->SetToast(PhotoEngine::kErrorToastMs, layerMaskMissing, "");

    // A dialog closed without applying leaves the bound settings edited:
    // DoStart puts them back.
    EngineStatus status = EngineStatus::Running;
    if (showDialog)
        status = engine->Show(false, true);
    std::unique_ptr<float[]> result;
    if (!showDialog || status == EngineStatus::Applied)
        status = computeResult(*engine, globals, result);
    reportHostProgress(globals, 100);
    const bool cancelled = status == EngineStatus::Closed || status == EngineStatus::Aborted;
    const bool needsLayerMask = engine->needsLayerMask;
    engine.reset();

    if (cancelled) {
        setResult(globals, resultUserCancelled);
        return;
    }
    if (!result || status == EngineStatus::Failed) {
        setResult(globals, resultProcessingFailed);
        return;
    }
    if (!verdictWrites(status))
        return;
    writeBack(globals, layout, selection, pixelBuffer, result.get(), needsLayerMask);
}
