// Soft-light preview kernels of the editor: the blend of the photo with the
// network's prediction, a box downscale to the display, and both in one pass.
// All images and buffers hold pixels row after row, top row first.

__constant sampler_t sampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

// Soft light of `base` with a signed blend amount in -1..1 (0 leaves base).
float blendSoftLight(float base, float blend)
{
    if (blend < 0.0f)
        return base * (blend + 1.0f) - base * base * blend;
    return sqrt(base) * blend + base * (1.0f - blend);
}

// First source index of display index i of a box downscale from `source` to
// `display` samples. A display side of one sample covers the whole source.
int box_start(int i, int source, int display)
{
    if (display <= 1)
        return 0;
    const long start = (long)i * (source - 1) / (display - 1);
    return (int)clamp(start, 0L, (long)(source - 1));
}

// One past the last source index of display index i; the box stays inside
// the source and never empty, so no read leaves the image or the mask.
int box_end(int i, int start, int source, int display)
{
    if (display <= 1)
        return source;
    const long end = (long)(i + 1) * (source - 1) / (display - 1);
    return (int)max(clamp(end, 1L, (long)source), (long)start + 1);
}

// Blends the prediction into the photo in place: three floats per pixel,
// one prediction value per pixel. Near-zero predictions leave the pixel as is.
__kernel void apply_softlight(int image_width, int image_height, float alpha,
                              __global const float* mask, __global const uchar* clear_mask,
                              __global float* input)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= image_width || y >= image_height)
        return;
    const int i = x + y * image_width;
    const float prediction = mask[i];
    if (fabs(prediction) <= 0.001f)
        return;
    const float effect = prediction * alpha * 2.0f * clear_mask[i] / 255.0f;
    input[3 * i + 0] = blendSoftLight(input[3 * i + 0], effect);
    input[3 * i + 1] = blendSoftLight(input[3 * i + 1], effect);
    input[3 * i + 2] = blendSoftLight(input[3 * i + 2], effect);
}

// Box downscale of an RGB float image into an RGBA float image (alpha 1).
__kernel void apply_resize(int image_width, int image_height, int resize_width, int resize_height,
                           __global const float* input, __global float* output)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= resize_width || y >= resize_height)
        return;
    const int y1 = box_start(y, image_height, resize_height);
    const int y2 = box_end(y, y1, image_height, resize_height);
    const int x1 = box_start(x, image_width, resize_width);
    const int x2 = box_end(x, x1, image_width, resize_width);

    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    for (int yi = y1; yi < y2; ++yi) {
        for (int xi = x1; xi < x2; ++xi) {
            const int i = 3 * (xi + yi * image_width);
            red += input[i + 0];
            green += input[i + 1];
            blue += input[i + 2];
        }
    }
    const float count = (float)((x2 - x1) * (y2 - y1));
    const int o = 4 * (x + y * resize_width);
    output[o + 0] = red / count;
    output[o + 1] = green / count;
    output[o + 2] = blue / count;
    output[o + 3] = 1.0f;
}

// The preview in one pass: the box mean of the photo and of the effect
// (prediction x strength x mask) at display size, then the soft-light blend of
// the means. input holds red, green, blue and the prediction per pixel.
__kernel void apply_softlight_resize(int image_width, int image_height, int resize_width, int resize_height,
                                     float alpha, float warmth, __global const uchar* clear_mask,
                                     __read_only image2d_t input, __write_only image2d_t output)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= resize_width || y >= resize_height || x >= get_image_width(output) || y >= get_image_height(output))
        return;
    const int y1 = box_start(y, image_height, resize_height);
    const int y2 = box_end(y, y1, image_height, resize_height);
    const int x1 = box_start(x, image_width, resize_width);
    const int x2 = box_end(x, x1, image_width, resize_width);

    float4 sum = (float4)(0.0f, 0.0f, 0.0f, 0.0f);
    for (int yi = y1; yi < y2; ++yi) {
        for (int xi = x1; xi < x2; ++xi) {
            const float4 pixel = read_imagef(input, sampler, (int2)(xi, yi));
            const float effect = pixel.w * alpha * 2.0f * clear_mask[xi + yi * image_width] / 255.0f;
            sum += (float4)(pixel.x, pixel.y, pixel.z, effect);
        }
    }
    const float4 mean = sum / (float)((x2 - x1) * (y2 - y1));
    const float4 blended = (float4)(blendSoftLight(mean.x, mean.w * warmth),
                                    blendSoftLight(mean.y, mean.w),
                                    blendSoftLight(mean.z, mean.w / warmth),
                                    1.0f);
    write_imagef(output, (int2)(x, y), blended);
}
