// showPluginWithImage: the editor window on a caller's RGBA float image.
#include "filter/exported_api.h"

#include "engine/BoundSettings.h"
#include "filter/CorvalleInstance.h"
#include "filter/rgb_copy.h"

#include <memory>
#include <utility>

CORVALLE_EXPORT int showPluginWithImage(CorvalleInstance* instance, const float* rgba, uint32_t width,
                                        uint32_t height)
{
    if (!instance || !rgba)
        return CORVALLE_INVALID_ARGUMENT;
    std::unique_ptr<float[]> copy = makeRgbCopy(rgba, width, height);
    // Its own code: 1 means that the user applied.
    if (!copy)
        return CORVALLE_BAD_WINDOW_IMAGE;

    PhotoEngine& engine = *instance->engine;
    // The window edits the instance's settings as the user moves them; a
    // window that ends without applying leaves them as they were.
    const BoundSettings before(engine);
    try {
        if (!instance->loadCallerPhoto(std::move(copy), width, height))
            return CORVALLE_IMAGE_NOT_ACCEPTED;
        if (engine.Show(false, true) != EngineStatus::Applied) {
            before.restore();
            return CORVALLE_NOT_APPLIED;
        }
        engine.ClearImageData();
        return CORVALLE_APPLIED;
    } catch (...) {
        before.restore();
        printConsoleLine("Exception during plug-in editing");
        return CORVALLE_EDITING_EXCEPTION;
    }
}
