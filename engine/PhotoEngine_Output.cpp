// PhotoEngine: the full-resolution output.
//
// Index of this file:
// [SECTION] Output array
// [SECTION] Fills
//
// GetOutputImage(out, callback)          host's thread, no prediction thread
//   UpdateImage(false, callback, false)  prediction and blend into resultImage;
//                                        the mask overlay is off meanwhile
//   countOutputComputation               "reluindex" + 1: every call counts,
//                                        also a failed one
//   completedResults rose?               else nothing is delivered
//   newOutputArray                       new float[w * h * 4], the caller's
//     GetOutputImageMasked               layer option on: the soft-light layer
//     GetOutputImageNonMasked            otherwise: the blended photo
//                                        (a float document's unclamped)
//
// The list processing (PhotoEngine_ListProcessing.cpp) counts and fills its
// outputs through the same two members.
#include "engine/PhotoEngine.h"

#include "utils/settings_store.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>

//-----------------------------------------------------------------------------
// [SECTION] Output array
//-----------------------------------------------------------------------------

namespace {

// Restores the overlay choice however the computation ends.
class OverlayOff {
public:
    explicit OverlayOff(bool& showMask) : showMask_(showMask), shown_(showMask) { showMask_ = false; }
    ~OverlayOff() { showMask_ = shown_; }
    OverlayOff(const OverlayOff&) = delete;
    OverlayOff& operator=(const OverlayOff&) = delete;

private:
    bool& showMask_;
    bool shown_;
};

// RGBA floats of the photo, or 0 when that count does not fit in memory.
size_t outputSampleCount(const image_template<float>& photo)
{
    if (photo.width <= 0 || photo.height <= 0)
        return 0;
    size_t count = 0;
    if (__builtin_mul_overflow(size_t(photo.width), size_t(photo.height), &count) ||
        __builtin_mul_overflow(count, size_t(4), &count) || count > SIZE_MAX / sizeof(float))
        return 0;
    return count;
}

} // namespace

bool PhotoEngine::GetOutputImage(float*& out, ProgressCallback callback, bool /*flag*/)
{
    const uint64_t resultsBefore = completedResults.load();
    {
        // The overlay draws into the display image only; with it on, the
        // blend would be skipped and no photo computed.
        OverlayOff overlayOff(showMask);
        UpdateImage(false, callback, false);
    }

    countOutputComputation();

    if (!resultImage.data || completedResults.load() == resultsBefore)
        return false;
    out = newOutputArray(*maskRef);
    return out != nullptr;
}

void PhotoEngine::countOutputComputation()
{
    const int64_t outputs = getFromRegIntOr(settingsSection, "reluindex", 0);
    setToReg(settingsSection, "reluindex", std::to_string(outputs + 1));
}

bool PhotoEngine::keepsRange() const
{
    return bitDepth == 32;
}

float* PhotoEngine::newOutputArray(bool layer)
{
    const size_t samples = outputSampleCount(imageHandler.image);
    float* out = samples != 0 ? new (std::nothrow) float[samples] : nullptr;
    if (!out)
        return nullptr;
    const bool filled = layer ? GetOutputImageMasked(out, false) : GetOutputImageNonMasked(out, false);
    if (!filled) {
        delete[] out;
        return nullptr;
    }
    return out;
}

//-----------------------------------------------------------------------------
// [SECTION] Fills
//-----------------------------------------------------------------------------

bool PhotoEngine::GetOutputImageNonMasked(float* out, bool /*flag*/)
{
    const image_template<float>& photo = imageHandler.image;
    if (!out || !resultImage.data || (resultImage.channels != 3 && resultImage.channels != 4) ||
        resultImage.width != photo.width || resultImage.height != photo.height)
        return false;

    const size_t pixels = size_t(photo.pixelCount());
    const size_t stride = size_t(resultImage.channels);
    const float* source = resultImage.data;
    const bool keepRange = keepsRange();
    for (size_t p = 0; p < pixels; ++p, source += stride, out += 4) {
        // Written so that NaN becomes 0 as a negative value does, where the
        // range is not kept.
        for (int c = 0; c < 3; ++c)
            out[c] = (keepRange ? !std::isnan(source[c]) : source[c] > 0.0f) ? source[c] : 0.0f;
        out[3] = 1.0f;
    }
    return true;
}

// The base engine has no soft-light layer to give.
bool PhotoEngine::GetOutputImageMasked(float* out, bool /*flag*/)
{
    return out && prediction && mask;
}
