// The result as a soft-light layer instead of a retouched photo: RGBA
// floats, 0.5 (mid-grey) wherever nothing changes, for blending over the
// photo in soft-light mode.
#pragma once

// out: w x h RGBA floats. Per pixel, with a = max(strength, 1) (a layer
// never weaker than strength 1), m = mask / 255 and p = prediction:
// red = min(p a m W + 0.5, 1), green = min(p a m + 0.5, 1),
// blue = min(p a m / W + 0.5, 1), alpha 1; no lower bound. `warmth` is the
// factor W = warmth + 1.
void ComputeSoftLightLayer(float* out, const float* prediction, const unsigned char* mask, int w, int h,
                           float strength, float warmth);
