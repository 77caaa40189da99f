/*
 * Keeps textures in memory for tests. A single process-wide state holds a map from counting ids to
 * held textures, and a mutex guards it. Metal_CreateTextureFromBytes converts the float pixels to
 * bytes outside the lock, then stores them under a fresh id. Metal_ReleaseTexture erases an id and
 * counts the release. The static MemoryTextureStore methods read that same state so tests can
 * check it. Ids start at 1 and reset never rewinds them, so a null id always means that no texture
 * was made.
 */
#include "tests/support/memory_texture_store.h"

#include "platform/texture_pixels.h"
#include "platform/texture_store.h"

#include <map>
#include <mutex>

namespace testing_support {
namespace {

// A texture as held: its bytes made as the OpenGL store makes them (unset
// allocation, converted on several threads), so benchmarks through this store pay what
// the window pays.
struct HeldTexture {
    int width = 0;
    int height = 0;
    TextureBytes bytes;
};

struct StoreState {
    std::mutex mutex;
    std::map<uintptr_t, HeldTexture> textures;
    uintptr_t nextId = 1;
    bool backendActive = true;
    size_t created = 0;
    size_t released = 0;
};

StoreState& state()
{
    // A function-local static is built on the first call, and C++ makes that first construction
    // thread-safe, so the creation functions and the test's methods all share one instance.
    static StoreState store;
    return store;
}

} // namespace

void MemoryTextureStore::reset()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    // nextId is left as it is, so ids handed out before a reset are never issued again, and
    // holds() on such an old id answers false.
    state().textures.clear();
    state().backendActive = true;
    state().created = 0;
    state().released = 0;
}

void MemoryTextureStore::setBackendActive(bool active)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().backendActive = active;
}

size_t MemoryTextureStore::liveCount()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().textures.size();
}

bool MemoryTextureStore::holds(void* id)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().textures.count(reinterpret_cast<uintptr_t>(id)) != 0;
}

std::optional<MemoryTextureStore::Texture> MemoryTextureStore::texture(void* id)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    auto found = state().textures.find(reinterpret_cast<uintptr_t>(id));
    if (found == state().textures.end())
        return std::nullopt;
    const HeldTexture& held = found->second;
    // The bytes are copied into a plain vector, so the caller's snapshot stays valid after the
    // texture is released.
    return Texture{held.width, held.height, std::vector<uint8_t>(held.bytes.begin(), held.bytes.end())};
}

size_t MemoryTextureStore::createdCount()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().created;
}

size_t MemoryTextureStore::releasedCount()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().released;
}

} // namespace testing_support

using testing_support::MemoryTextureStore;

void Metal_CreateTextureFromBytes(void* device, void** out, const float* pixels, int width, int height)
{
    if (!out)
        return;
    *out = nullptr;
    auto& store = testing_support::state();
    {
        // The backend flag is read under the lock, and the lock is dropped again before
        // conversion, so creations on several threads do not queue behind one another's
        // conversion.
        std::lock_guard<std::mutex> lock(store.mutex);
        if (!store.backendActive)
            return;
    }
    // *out is already null here, so a rejected call still leaves the caller a null id.
    if (!device || !pixels || width <= 0 || height <= 0)
        return;
    testing_support::HeldTexture texture;
    texture.width = width;
    texture.height = height;
    // The count is computed in size_t to avoid int overflow: a 2 x 3 texture gives 2 * 3 * 4 = 24
    // float values, since each pixel is RGBA.
    texture.bytes = textureBytesOf(pixels, size_t(width) * size_t(height) * 4);

    std::lock_guard<std::mutex> lock(store.mutex);
    // The first id is 1, so a stored texture's id is never null.
    const uintptr_t id = store.nextId++;
    store.textures.emplace(id, std::move(texture));
    ++store.created;
    *out = reinterpret_cast<void*>(id);
}

void Metal_ReleaseTexture(void* texture)
{
    auto& store = testing_support::state();
    std::lock_guard<std::mutex> lock(store.mutex);
    // Erasing an unknown or null id removes nothing and counts nothing, so releasing the same
    // texture twice counts only once.
    if (store.textures.erase(reinterpret_cast<uintptr_t>(texture)) != 0)
        ++store.released;
}
