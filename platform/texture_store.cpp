// The texture-store operations the engine calls, on the window's OpenGL
// store. Kept apart from the store itself: test programs that give the
// engine an in-memory store define these two functions instead, while the
// window code still links the store's window side.
#include "platform/texture_store.h"

#include "platform/gl_texture_store.h"

void Metal_CreateTextureFromBytes(void* device, void** out, const float* pixels, int width, int height)
{
    if (out)
        *out = gl_texture_store::create(device, pixels, width, height);
}

void Metal_ReleaseTexture(void* texture)
{
    gl_texture_store::release(texture);
}
