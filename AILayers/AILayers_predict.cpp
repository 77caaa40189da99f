// AILayers: single predictions. Each one invalidates the back-end's cached
// layer results first, so a new input never meets an old output, and hands
// back the back-end's buffer (or, for `predict`, the caller's copy).
#include "AILayers/AILayers.h"

#include "AILayers/ModelLogic.h"

float* AILayers::predict(const float* pixels, unsigned int width, unsigned int height, unsigned int channels,
                         bool flag)
{
    if (!modelLogic)
        return nullptr;
    // Unlike the other forms, the channel count is not checked here: whatever pointer runModel
    // returns reaches the caller.
    invalidateCache();
    int outChannels = 0;
    // The flag and a scale of 1 go to the back-end, and the output channel count is discarded.
    return modelLogic->runModel(pixels, width, height, channels, &outChannels, flag, 1.0f);
}

float* AILayers::predictFloat(const float* pixels, unsigned int width, unsigned int height, unsigned int channels,
                              bool, bool invalidate)
{
    if (!modelLogic)
        return nullptr;
    // Only this form lets the caller skip invalidation, leaving the back-end's cached layer
    // results from the previous run in place.
    if (invalidate)
        invalidateCache();
    int outChannels = 0;
    float* out = modelLogic->runModel(pixels, width, height, channels, &outChannels);
    // Zero channels counts as failure, so the caller gets null even if runModel returned a
    // pointer.
    return outChannels == 0 ? nullptr : out;
}

float* AILayers::predict2InputsFloat(const float* first, const float* second, unsigned int width,
                                     unsigned int height, unsigned int channels)
{
    if (!modelLogic)
        return nullptr;
    invalidateCache();
    int outChannels = 0;
    float* out = modelLogic->runModel2Inputs(first, second, width, height, channels, &outChannels);
    return outChannels == 0 ? nullptr : out;
}

float* AILayers::predict3InputsFloat(image_template<float> first, image_template<float> second,
                                     image_template<float> third)
{
    if (!modelLogic)
        return nullptr;
    invalidateCache();
    int outChannels = 0;
    float* out = modelLogic->runModel3Inputs(first, second, third, &outChannels);
    return outChannels == 0 ? nullptr : out;
}

float* AILayers::predictFloatAsync(const float* pixels, unsigned int width, unsigned int height,
                                   unsigned int channels, bool& done)
{
    if (!modelLogic) {
        // Set before returning, so a caller without a back-end never reads an unset flag.
        done = false;
        return nullptr;
    }
    invalidateCache();
    int outChannels = 0;
    // runModelAsync sets both the result and done.
    return modelLogic->runModelAsync(pixels, width, height, channels, &outChannels, done);
}
