#include "engine/NetScale.h"

#include <algorithm>

int portraitClassOf(float faceSize)
{
    if (faceSize > 0.25f)
        return 1;
    if (double(faceSize) > 0.14)
        return 2;
    if (double(faceSize) > 0.001)
        return 3;
    return 1;
}

int faceSizeIconIndexOf(float faceSize)
{
    if (faceSize > 0.25f)
        return 0;
    if (double(faceSize) > 0.14)
        return 1;
    if (double(faceSize) > 0.001)
        return 2;
    return 3;
}

int netDownscaleFactor(int portraitClass, int base, float scalePercent, int64_t width, int64_t height)
{
    if (portraitClass < 1 || portraitClass > 3)
        return 1;
    const float divisor = float(int64_t(1000) * portraitClass * base) / scalePercent;
    const float mean = float((width + height) / 2);
    const float quotient = mean / divisor;
    // Compared as a float first: a quotient beyond int's range (a zero
    // divisor, a huge photo) or NaN must not reach the conversion.
    if (quotient >= 25.0f)
        return 25;
    if (!(quotient >= 2.0f))
        return 1;
    return int(quotient);
}

float clampScalePercent(int percent)
{
    return float(std::clamp(percent, 5, 400));
}
