// The CPU path of a redraw in one call, for the engine: the photo blended
// with the prediction at full resolution and clamped to [0, 1], then
// box-averaged to the display. The same values as copying the photo into the
// result, blending it in place with ElementThreadSoftLightRun, clamping and
// calling ResizeImageForDisplay34, in two passes over memory instead of five.
#pragma once

// image and result: w x h RGB floats (distinct arrays, or the same one to
// blend in place); prediction: w x h floats; mask: w x h bytes; display:
// dw x dh RGBA floats, or null to fill only the result (full-resolution
// output). `warmth` is the factor W. False when the blend workers could not
// be started: the result is then incomplete and the display untouched.
bool SoftLightBlendCpu(const float* image, const float* prediction, const unsigned char* mask, int w, int h,
                       float strength, float warmth, float* result, float* display, int dw, int dh);
