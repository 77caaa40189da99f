// The full-resolution CPU blend in one call, for the output: the photo
// blended with the prediction and clamped to [0, 1] (a float document's
// keeps its range instead: keepRange below). The same values as
// copying the photo into the result, blending it in place with
// ElementThreadSoftLightRun and clamping, in one pass over memory. The
// preview alone needs no result: soft_light_display.h.
#pragma once

// image and result: w x h RGB floats (distinct arrays, or the same one to
// blend in place); prediction: w x h floats; mask: w x h bytes; display:
// dw x dh RGBA floats made from the result by ResizeImageForDisplay34, or
// null. `warmth` is the factor W. With keepRange the result is not clamped:
// values above 1 and at most 0 stay, and every finite value the blend leaves
// alone (effect 0, c <= 0) comes back bit for bit. False when the blend workers
// could not be started: the result is then incomplete and the display
// untouched.
bool SoftLightBlendCpu(const float* image, const float* prediction, const unsigned char* mask, int w, int h,
                       float strength, float warmth, float* result, float* display, int dw, int dh,
                       bool keepRange = false);
