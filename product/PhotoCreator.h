// PhotoCreator: the product's engine. It fixes the product's names, its two
// models, the ranges of its sliders and the network downscale base; adds the
// "Preview" button and the warmth slider to the editor's header row; owns the
// GPU preview kernels of the loaded photo; and computes the retouch itself
// (UpdateImage, GetOutputImageMasked).
//
// Files:
//   PhotoCreator.cpp          names and values, per-photo buffers, kernels,
//                             the soft-light layer
//   PhotoCreator_Header.cpp   the header controls (ImGui)
//   PhotoCreator_Retouch.cpp  the prediction and the blend
//
// Warmth is held twice: the bound value (0 to 0.5) that hosts keep and the
// blend reads, and the slider's position (0 to 100), always 200 x the value.
#pragma once

#include "engine/PhotoEngine.h"
#include "utils/OpenCLKernel.h"

#include <memory>
#include <string>

class PhotoCreator : public PhotoEngine {
public:
    // Both hosts pass false (hosted mode).
    explicit PhotoCreator(bool standaloneMode);
    // Stops the prediction thread, which runs this object's UpdateImage and
    // uses the kernels, before the kernels go.
    ~PhotoCreator() override;

    // The soft-light layer (mid-grey where nothing changes) as photo width x
    // height RGBA floats. False without a prediction or without `out`.
    bool GetOutputImageMasked(float* out, bool flag) override;
    // Releases the GPU preview kernels of the photo.
    void PostClearImage() override;
    // Binds the warmth and puts the slider at 200 x value.
    void SetSecondAlpha(float& value) override;
    // Predicts once per photo and model, then blends: the mask overlay, the
    // GPU preview, the CPU preview (display true: the display alone), or
    // the CPU blend at full resolution (display false: the only path that
    // fills resultImage). Never throws; failures become error texts.
    void UpdateImage(bool display, ProgressCallback callback, bool force) override;
    // "Preview" (shows the mask overlay while held, or while P is held) and
    // the warmth slider. True when the row ran past a 4.5th of the window.
    bool PutToHeader() override;
    // The warmth slider alone (the image list's bottom row).
    bool PutSecondSlider() override;
    // The mask (all 255), result and display images, and the GPU kernels
    // unless the setting "DISABLE_GPU" is "1". False when memory runs out.
    bool AllocateArrays() override;

    // GPU preview kernels of the current photo; null while none is loaded.
    std::unique_ptr<OpenCLKernel> openCLKernel;
    // Position of the warmth slider, 0 to 100.
    float secondAlphaSlider = 0.0f;

private:
    // The tiled prediction and the GPU upload of its result. False when no
    // prediction is to be blended (its failure is recorded). May throw.
    bool predictRetouch(ProgressCallback callback);
    // The blend of the cached prediction into the preview (display true) or
    // into resultImage (display false, the output), then the preview texture.
    void blendRetouch(bool display);
    // Status Failed and the facade's text after an exception, or, when the
    // facade has none, `what` (the exception's own), so the reason is never
    // blank.
    void failWithException(const std::string& what);
    // The facade's collected error text of the retouch network; "" without one.
    std::string retouchErrorText();
    // The slider shared by PutToHeader and PutSecondSlider.
    void warmthSlider();
};
