#include "engine/PhotoMemory.h"

#include "engine/DisplayImage.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>

namespace {

constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();
constexpr uint64_t kMiB = 1024 * 1024;
// The networks' buffers at the tile window, ten blend workers' stacks and the
// libraries' working memory; measured well below this for the bundle network.
constexpr uint64_t kEngineShare = 256 * kMiB;
constexpr uint64_t kTileWindow = 1024;

uint64_t saturatingAdd(uint64_t a, uint64_t b)
{
    return a > kNoLimit - b ? kNoLimit : a + b;
}

uint64_t saturatingMultiply(uint64_t a, uint64_t b)
{
    uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? kNoLimit : product;
}

// A "Name: value kB" field of a /proc file, in bytes; kNoLimit when absent.
uint64_t procField(const char* file, const std::string& name)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, name.size(), name) != 0 || line.size() <= name.size() || line[name.size()] != ':')
            continue;
        unsigned long long kib = 0;
        if (std::sscanf(line.c_str() + name.size() + 1, "%llu", &kib) != 1)
            return kNoLimit;
        return saturatingMultiply(kib, 1024);
    }
    return kNoLimit;
}

// Room under a resource limit given what the process already uses of it.
uint64_t roomUnder(int resource, const char* usedField)
{
    struct rlimit limit;
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kNoLimit;
    const uint64_t used = procField("/proc/self/status", usedField);
    if (used == kNoLimit)
        return kNoLimit;
    return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

// Tenths of a gigabyte, rounded up or down: what a photo needs is rounded
// up and what is left down, so the two never read alike ("needs about 3.8 GB,
// more than the 3.8 GB").
std::string gigabytes(uint64_t bytes, bool roundUp)
{
    constexpr uint64_t tenth = 100'000'000;
    const uint64_t tenths = bytes / tenth + (roundUp && bytes % tenth != 0);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " GB";
}

} // namespace

uint64_t photoBytesNeeded(const PhotoMemoryPlan& plan)
{
    if (plan.width <= 0 || plan.height <= 0)
        return 0;
    const uint64_t pixels = saturatingMultiply(uint64_t(plan.width), uint64_t(plan.height));
    // Per photo pixel: mask 1, result 12, prediction 4, RGBA output 16.
    uint64_t bytesPerPixel = 1 + 12 + 4 + 16;
    if (plan.fileCopiesPending)
        bytesPerPixel += 12 + 12;
    // The file's bitmap (at most 16-bit RGBA) and its encoded bytes.
    if (plan.savedToFile)
        bytesPerPixel += 8 + 8;
    uint64_t bytes = saturatingMultiply(pixels, bytesPerPixel);
    bytes = saturatingAdd(bytes, plan.decodedBytes);

    const DisplaySize display = displaySizeFor(int(std::min<int64_t>(plan.width, std::numeric_limits<int>::max())),
                                               int(std::min<int64_t>(plan.height, std::numeric_limits<int>::max())));
    bytes = saturatingAdd(bytes, uint64_t(display.width) * uint64_t(display.height) * 16);

    // One tile of the photo (3 floats a pixel) and its enlarged prediction,
    // plus the window-sized input and output of a shrunk tile.
    const uint64_t tileSide = kTileWindow * uint64_t(std::max(plan.downscaleK, 1));
    bytes = saturatingAdd(bytes, saturatingMultiply(tileSide * tileSide, 16));
    if (plan.downscaleK >= 2)
        bytes = saturatingAdd(bytes, kTileWindow * kTileWindow * 16);
    return saturatingAdd(bytes, kEngineShare);
}

uint64_t processMemoryAvailable()
{
    uint64_t available = kNoLimit;
    const uint64_t system = procField("/proc/meminfo", "MemAvailable");
    if (system != kNoLimit) {
        const uint64_t swap = procField("/proc/meminfo", "SwapFree");
        available = saturatingAdd(system, swap == kNoLimit ? 0 : swap);
    }
    available = std::min(available, roomUnder(RLIMIT_AS, "VmSize"));
    available = std::min(available, roomUnder(RLIMIT_DATA, "VmData"));
    return available;
}

std::string photoMemoryProblem(int64_t width, int64_t height, uint64_t needed, uint64_t available)
{
    if (needed <= available)
        return {};
    return "the photo (" + std::to_string(width) + " x " + std::to_string(height) + " pixels) needs about " +
           gigabytes(needed, true) + " of memory, more than the " + gigabytes(available, false) +
           " this process may still use";
}
