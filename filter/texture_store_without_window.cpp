// The texture store of a plug-in that has no window yet: with no window no
// texture is made and the id written is null, which the engine expects
// whenever it runs without one. The window shell's store replaces this file.
#include "shell/texture_store.h"

void Metal_CreateTextureFromBytes(void* /*device*/, void** out, const float* /*pixels*/, int /*width*/, int /*height*/)
{
    if (out)
        *out = nullptr;
}

void Metal_ReleaseTexture(void* /*texture*/)
{
}
