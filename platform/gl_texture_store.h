// The texture store on OpenGL. The editor makes textures from any thread
// (platform/texture_store.h), but OpenGL works only on the thread that owns the
// window's context, so the store records a texture at once and hands out its
// id, and the window's thread does the GL work at fixed points of its frame.
//
// How a texture travels:
//   create       any thread: converted to bytes outside the lock (a large
//                texture by several threads), recorded as pending under
//                the store's lock, its id returned at once
//   beginFrame   window's thread, frame start: textures released since the
//                last frame start deleted, pending ones uploaded
//   prepareDraw  window's thread, just before the backend draws: what became
//                pending during the frame uploaded, draw ids mapped to GL
//                names, so a texture made in this frame is drawn in it
//   release      any thread: the id is forgotten at once; its GL texture is
//                still drawn if this frame names it and is deleted at the
//                next frame start
//   close        window's thread: every texture deleted; from then on
//                creation gives null ids
//
// Caveats:
// - Ids are store-issued numbers above every 32-bit GL texture name and are
//   never reused, also across windows; an id the store did not issue (the
//   font atlas's GL name) passes the draw mapping unchanged.
// - One lock guards everything, teardown included, so creation from the
//   prediction and thumbnail threads is safe while the window draws and
//   while it closes.
// - The window-side calls need the window's GL context current.
#pragma once

#include <cstddef>

struct ImDrawData;

namespace gl_texture_store {

// [Window side]
// Opens the store for the window's `device`: creation with another device
// gives null. Sizes above `maxTextureSize` (GL_MAX_TEXTURE_SIZE) give null.
void open(const void* device, int maxTextureSize);
// Deletes every texture and closes the store.
void close();
void beginFrame();
void prepareDraw(ImDrawData* drawData);

// Opens the store for the window whose context is current and closes it
// when the scope ends.
class Session {
public:
    explicit Session(const void* device);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

// [Any thread]
// A texture of width x height RGBA float pixels, rows top to bottom; null
// when the store is not open for `device`, for a size outside 1..the maximum
// or when memory runs out.
void* create(const void* device, const float* pixels, int width, int height);
// Forgets the texture; an id the store does not hold changes nothing.
void release(const void* id);

// [Inspection]
// The GL texture name behind a store id: 0 before its upload, after its
// release or for an id the store did not issue.
unsigned glName(const void* id);
struct Counts {
    size_t held = 0;             // ids that name a texture
    size_t pending = 0;          // of those, not uploaded yet
    size_t awaitingDeletion = 0; // released, deleted at the next frame start
};
Counts counts();

} // namespace gl_texture_store
