#include "platform/gl_texture_store.h"

#include "platform/texture_pixels.h"

#include <GL/gl.h>
#include <imgui.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace gl_texture_store {
namespace {

// Above every GL texture name (GLuint), so store ids and GL names never meet.
constexpr uintptr_t firstStoreId = uintptr_t(1) << 32;

// One GL texture name, deleted with its owner. Owners are destroyed on the
// window's thread with its context current (frame start, close).
class GlTexture {
public:
    GlTexture() = default;
    explicit GlTexture(GLuint name) : name_(name) {}
    GlTexture(GlTexture&& other) noexcept : name_(std::exchange(other.name_, 0)) {}
    GlTexture& operator=(GlTexture&& other) noexcept
    {
        if (this != &other) {
            reset();
            name_ = std::exchange(other.name_, 0);
        }
        return *this;
    }
    ~GlTexture() { reset(); }
    GlTexture(const GlTexture&) = delete;
    GlTexture& operator=(const GlTexture&) = delete;

    GLuint name() const { return name_; }
    // For a name whose context is gone: forget it without a GL call.
    void abandon() { name_ = 0; }

private:
    void reset()
    {
        if (name_)
            glDeleteTextures(1, &name_);
        name_ = 0;
    }
    GLuint name_ = 0;
};

struct Texture {
    int width = 0;
    int height = 0;
    // RGBA bytes, rows top to bottom, until the upload; then empty.
    TextureBytes pending;
    GlTexture gl;
};

struct Store {
    std::mutex mutex;
    const void* device = nullptr; // null while closed
    GLint maxTextureSize = 0;
    uintptr_t nextId = firstStoreId;
    std::unordered_map<uintptr_t, Texture> textures;
    // Ids made since the last upload, oldest first, so a frame looks at the
    // new textures only, not at every texture held. An id released before
    // its upload stays listed and is passed over.
    std::vector<uintptr_t> toUpload;
    // Released since the last frame start: the current frame may still draw
    // them, so their GL textures go at the next frame start.
    std::unordered_map<uintptr_t, GlTexture> released;
};

Store& store()
{
    static Store instance;
    return instance;
}

// Restores the texture binding and the unpack state around an upload, so
// the store leaves the context as the frame found it.
class UploadState {
public:
    UploadState()
    {
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding_);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment_);
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength_);
        glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &skipPixels_);
        glGetIntegerv(GL_UNPACK_SKIP_ROWS, &skipRows_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    }
    ~UploadState()
    {
        glBindTexture(GL_TEXTURE_2D, GLuint(binding_));
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment_);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength_);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, skipPixels_);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, skipRows_);
    }
    UploadState(const UploadState&) = delete;
    UploadState& operator=(const UploadState&) = delete;

private:
    GLint binding_ = 0, alignment_ = 4, rowLength_ = 0, skipPixels_ = 0, skipRows_ = 0;
};

// The first row of the bytes is the texture's row 0, which Dear ImGui's
// texture coordinate v = 0 addresses: the top of the image.
void upload(Texture& texture)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    GlTexture owner(name);
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.width, texture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texture.pending.data());
    // A texture the driver could not take draws as nothing.
    if (glGetError() == GL_NO_ERROR)
        texture.gl = std::move(owner);
    TextureBytes().swap(texture.pending);
}

void uploadPending(Store& s)
{
    if (s.toUpload.empty())
        return;
    UploadState state;
    for (uintptr_t id : s.toUpload) {
        auto found = s.textures.find(id);
        if (found != s.textures.end() && !found->second.pending.empty())
            upload(found->second);
    }
    s.toUpload.clear();
}

GLuint mappedName(const Store& s, uintptr_t id)
{
    auto live = s.textures.find(id);
    if (live != s.textures.end())
        return live->second.gl.name();
    auto gone = s.released.find(id);
    return gone != s.released.end() ? gone->second.name() : 0;
}

} // namespace

void open(const void* device, int maxTextureSize)
{
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Left over from a window that never closed the store: their context is
    // gone, so their names must not be deleted in this one.
    for (auto& entry : s.textures)
        entry.second.gl.abandon();
    for (auto& entry : s.released)
        entry.second.abandon();
    s.textures.clear();
    s.released.clear();
    s.toUpload.clear();
    s.device = device;
    s.maxTextureSize = maxTextureSize;
}

void close()
{
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.textures.clear();
    s.released.clear();
    s.toUpload.clear();
    s.device = nullptr;
    s.maxTextureSize = 0;
}

void beginFrame()
{
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.released.clear();
    uploadPending(s);
}

void prepareDraw(ImDrawData* drawData)
{
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    uploadPending(s);
    if (!drawData)
        return;
    for (int list = 0; list < drawData->CmdListsCount; ++list) {
        for (ImDrawCmd& command : drawData->CmdLists[list]->CmdBuffer) {
            const uintptr_t id = reinterpret_cast<uintptr_t>(command.TextureId);
            if (id >= firstStoreId)
                command.TextureId = reinterpret_cast<ImTextureID>(uintptr_t(mappedName(s, id)));
        }
    }
}

Session::Session(const void* device)
{
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    open(device, int(maxTextureSize));
}

Session::~Session()
{
    close();
}

void* create(const void* device, const float* pixels, int width, int height)
{
    if (!device || !pixels || width <= 0 || height <= 0)
        return nullptr;
    Store& s = store();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (device != s.device || width > s.maxTextureSize || height > s.maxTextureSize)
            return nullptr;
    }
    // The conversion runs outside the lock: the window's frames and other
    // threads' textures need not wait for it.
    Texture texture;
    texture.width = width;
    texture.height = height;
    try {
        texture.pending = textureBytesOf(pixels, size_t(width) * size_t(height) * 4);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }

    std::lock_guard<std::mutex> lock(s.mutex);
    if (device != s.device)
        return nullptr; // the window closed meanwhile
    const uintptr_t id = s.nextId++;
    try {
        // Listed first: should the texture not fit in, its id is passed over.
        s.toUpload.push_back(id);
        s.textures.emplace(id, std::move(texture));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return reinterpret_cast<void*>(id);
}

void release(const void* id)
{
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto found = s.textures.find(reinterpret_cast<uintptr_t>(id));
    if (found == s.textures.end())
        return;
    if (found->second.gl.name())
        s.released.emplace(found->first, std::move(found->second.gl));
    s.textures.erase(found);
}

unsigned glName(const void* id)
{
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto found = s.textures.find(reinterpret_cast<uintptr_t>(id));
    return found != s.textures.end() ? found->second.gl.name() : 0u;
}

Counts counts()
{
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    Counts result;
    result.held = s.textures.size();
    for (const auto& entry : s.textures)
        result.pending += entry.second.pending.empty() ? 0 : 1;
    result.awaitingDeletion = s.released.size();
    return result;
}

} // namespace gl_texture_store
