// The preview of a redraw straight from the photo: the display image that
// blending the photo into the full-resolution result (clamped to [0, 1]) and
// calling ResizeImageForDisplay34 on it gives, to the bit, without writing
// or reading that result. Each worker blends the photo rows under its
// display rows and averages them into the display at once, so a slider move
// reads the photo, prediction and mask once and writes only the display.
#pragma once

// image: w x h RGB floats; prediction: w x h floats; mask: w x h bytes;
// display: dw x dh RGBA floats (alpha 1). `warmth` is the factor W. Ten
// workers take batches of display rows. False when a worker could not be
// started: the display is then not to be shown.
bool SoftLightDisplayCpu(const float* image, const float* prediction, const unsigned char* mask, int w, int h,
                         float strength, float warmth, float* display, int dw, int dh);
