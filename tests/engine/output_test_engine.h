// An engine whose retouch needs no network, for tests of the output and the
// save: its UpdateImage copies the photo into resultImage (optionally edited)
// and counts the result as the product's blend does, or computes nothing when
// told to fail. With the mask overlay on it draws no photo, as the product's
// overlay does not.
#pragma once

#include "engine/ImGuiToast.h"
#include "engine/PhotoEngine.h"

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine_test {

class OutputTestEngine : public PhotoEngine {
public:
    // False: the computation fails (a cancelled or failed prediction).
    bool computeSucceeds = true;
    // Applied to resultImage after the copy of the photo.
    std::function<void(image_template<float>&)> editResult;
    // When set, the soft-light layer: mid-grey with this alpha.
    std::optional<float> layerAlpha;

    int updateCalls = 0;
    bool overlayDuringUpdate = false;
    bool displayDuringUpdate = true;

    void UpdateImage(bool display, ProgressCallback callback, bool /*force*/) override
    {
        ++updateCalls;
        overlayDuringUpdate = showMask;
        displayDuringUpdate = display;
        if (callback)
            callback(this, 100.0f);
        const image_template<float>& photo = imageHandler.image;
        if (!computeSucceeds || showMask || !photo.data || !resultImage.data)
            return;
        std::memcpy(resultImage.data, photo.data, size_t(photo.sampleCount()) * sizeof(float));
        if (editResult)
            editResult(resultImage);
        ++completedResults;
    }

    bool GetOutputImageMasked(float* out, bool flag) override
    {
        if (!layerAlpha)
            return PhotoEngine::GetOutputImageMasked(out, flag);
        for (int64_t p = 0; p < imageHandler.image.pixelCount(); ++p) {
            out[p * 4] = out[p * 4 + 1] = out[p * 4 + 2] = 0.5f;
            out[p * 4 + 3] = *layerAlpha;
        }
        return true;
    }
};

// A progress callback that reports nowhere, to keep test output clean.
inline void quietProgress(void*, float) {}

// The toasts shown, each as "title | content", oldest first.
inline std::vector<std::string> toastTexts()
{
    std::vector<std::string> texts;
    for (const ImGuiToast& toast : ImGui::NotificationsSnapshot())
        texts.push_back(std::string(toast.title) + " | " + toast.content);
    return texts;
}

} // namespace engine_test
