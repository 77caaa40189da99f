// processImageFromArray: retouch a caller's RGBA float image in place.
#include "filter/exported_api.h"

#include "filter/CorvalleInstance.h"
#include "filter/rgb_copy.h"

#include <algorithm>
#include <memory>
#include <utility>

CORVALLE_EXPORT int processImageFromArray(CorvalleInstance* instance, float* rgba, uint32_t width, uint32_t height,
                                          int32_t resolution, bool layerOption, CorvalleProgressCallback progress,
                                          float strength, float warmth)
{
    if (!instance || !rgba)
        return CORVALLE_INVALID_ARGUMENT;
    if (refuseNonFiniteSettings(strength, warmth))
        return CORVALLE_INVALID_ARGUMENT;
    // Made before the engine is touched: a refused size leaves it as it was.
    std::unique_ptr<float[]> copy = makeRgbCopy(rgba, width, height);
    if (!copy)
        return CORVALLE_BAD_ARRAY_SIZE;

    PhotoEngine& engine = *instance->engine;
    try {
        const WindowlessCall windowless(engine);
        if (!instance->loadCallerPhoto(std::move(copy), width, height))
            return CORVALLE_IMAGE_NOT_ACCEPTED;
        instance->bindSettings(resolution, strength, warmth);
        instance->bindLayerOption(layerOption);

        float* delivered = nullptr;
        const bool computed = engine.GetOutputImage(delivered, progress, true);
        std::unique_ptr<float[]> output(delivered);
        // Only a result computed by this call may reach the caller: a failed
        // prediction must not pass off the caller's own pixels, or anything
        // older, as retouched.
        if (computed && output) {
            std::copy_n(output.get(), size_t(width) * height * 4, rgba);
            output.reset();
            engine.ClearImageData();
            return CORVALLE_DONE;
        }
        engine.ClearImageData();
        printConsoleLine("Plugin returned null image");
        return CORVALLE_NO_OUTPUT;
    } catch (...) {
        engine.ClearImageData();
        printConsoleLine("Exception during plug-in processing");
        return CORVALLE_PROCESSING_EXCEPTION;
    }
}
