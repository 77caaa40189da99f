// Texture store: turns float RGBA images into GPU textures for the editor and
// owns every texture it made until it is released through it.
//
// A texture id is an opaque pointer used as Dear ImGui's texture id. It stays
// valid until Metal_ReleaseTexture or until the window's renderer shuts down,
// which releases every texture still held.
//
// Caveats:
// - Callers hold the engine's predictionLock around every call, so ids are
//   handed over safely between the prediction thread and the window's frames;
//   the store guards itself with a lock of its own as well, so a caller
//   outside that rule (the image list's thumbnails) cannot corrupt it.
// - A texture made on any thread is drawable in the window's next frame, or
//   in the current one when made before it draws; a released one may still
//   be drawn by the current frame (platform/gl_texture_store.h).
// - With no window (no device, no current UI backend) no texture is made and
//   the id written is null.
// - An id is never reused, so a stale id can never name a newer texture.
#pragma once

// Makes a texture of width x height pixels from `pixels` (four floats per
// pixel, rows top to bottom) on `device` and writes its id through `out`.
// Each float v becomes the byte trunc(min(v, 1) * 255) saturated to 0..255:
// negative values and NaN give 0, 1.0 and above give 255.
void Metal_CreateTextureFromBytes(void* device, void** out, const float* pixels, int width, int height);

// Removes the texture from the store and frees it. An id the store does not
// hold (already released, or null) changes nothing.
void Metal_ReleaseTexture(void* texture);
