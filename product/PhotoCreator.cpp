// PhotoCreator: the product's names and values, the per-photo buffers and
// GPU kernels, and the soft-light layer.
//
// Index of this file:
// [SECTION] Construction
// [SECTION] Bindings
// [SECTION] Per-photo buffers and kernels
// [SECTION] Soft-light layer
#include "product/PhotoCreator.h"

#include "product/soft_light_layer.h"
#include "utils/settings_store.h"

#include <mutex>

//-----------------------------------------------------------------------------
// [SECTION] Construction
//-----------------------------------------------------------------------------

PhotoCreator::PhotoCreator(bool standalone)
{
    productTitle = "Corvalle Mirevo";
    displayName = "Corvalle Mirevo";
    settingsSection = "Corvalle Mirevo";
    modelNames = {"segmentationMirevo", "regression_facesize"};
    standaloneMode = standalone;
    layerName = "Soft Light Layer";
    alphaName = "Blend";
    secondAlphaName = "Warmth";
    alphaMax = 200.0f;
    secondAlphaMax = 100.0f;
    ownSecondAlpha = 0.0f;
    secondAlphaRef = &ownSecondAlpha;
    downscaleBase = 100;
}

// The list's threads run this object's UpdateImage, so they end here, before
// the product's buffers and kernels go (the base would stop them too late).
PhotoCreator::~PhotoCreator()
{
    ClearBatching();
    StopNetProcessing();
    PostClearImage();
}

//-----------------------------------------------------------------------------
// [SECTION] Bindings
//-----------------------------------------------------------------------------

void PhotoCreator::SetSecondAlpha(float& value)
{
    std::lock_guard<std::mutex> lock(predictionLock);
    PhotoEngine::SetSecondAlpha(value);
    secondAlphaSlider = 200.0f * value;
}

//-----------------------------------------------------------------------------
// [SECTION] Per-photo buffers and kernels
//-----------------------------------------------------------------------------

bool PhotoCreator::AllocateArrays()
{
    if (!allocatePhotoBuffers())
        return false;

    // Starts disabled: only a successful InitOpenCL enables the GPU preview.
    openCLKernel = std::make_unique<OpenCLKernel>();
    if (getFromReg(settingsSection, "DISABLE_GPU", "0") == "1")
        return true;

    const std::string error = openCLKernel->InitOpenCL();
    if (!error.empty()) {
        // Recorded so that later photos go straight to the CPU path until the
        // user enables the GPU again from the window menu.
        setToReg(settingsSection, "DISABLE_GPU", "1");
        setToReg(settingsSection, "GPU_ERROR", error);
        recordError("Interface OpenCL Error: " + error);
        openCLKernel->DisableGPU();
    }
    return true;
}

void PhotoCreator::PostClearImage()
{
    if (!openCLKernel)
        return;
    if (processed.load())
        openCLKernel->ClearOpenCL();
    openCLKernel.reset();
}

//-----------------------------------------------------------------------------
// [SECTION] Soft-light layer
//-----------------------------------------------------------------------------

bool PhotoCreator::GetOutputImageMasked(float* out, bool /*flag*/)
{
    const image_template<float>& photo = imageHandler.image;
    if (!out || !prediction || !mask || !photo.data)
        return false;
    float strength = 0.0f;
    float warmth = 0.0f;
    {
        std::lock_guard<std::mutex> lock(predictionLock);
        strength = *alphaRef;
        warmth = *secondAlphaRef;
    }
    ComputeSoftLightLayer(out, prediction, mask.get(), photo.width, photo.height, strength, warmth + 1.0f);
    return true;
}
