// The texture store of a program without a window: no texture is ever made
// and every id written is null, as the store does while no window is open.
#include "shell/texture_store.h"

void Metal_CreateTextureFromBytes(void* /*device*/, void** out, const float* /*pixels*/, int /*width*/,
                                  int /*height*/)
{
    if (out)
        *out = nullptr;
}

void Metal_ReleaseTexture(void* /*texture*/)
{
}
