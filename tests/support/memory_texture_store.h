// An in-memory texture store behind the texture-store operations
// (platform/texture_store.h), for tests of code that makes textures without a
// window. It follows the store's contract: float-to-byte conversion, ids that
// are never reused, no texture (a null id) while no backend is current.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace testing_support {

class MemoryTextureStore {
public:
    struct Texture {
        int width = 0;
        int height = 0;
        // RGBA bytes, rows top to bottom.
        std::vector<uint8_t> bytes;
    };

    // Forgets every texture and makes the backend current again.
    static void reset();
    // Without a current backend, creation writes a null id.
    static void setBackendActive(bool active);
    static size_t liveCount();
    static bool holds(void* id);
    static std::optional<Texture> texture(void* id);
    // How many textures were made and released since the last reset.
    static size_t createdCount();
    static size_t releasedCount();
};

} // namespace testing_support
