// How much memory a photo needs in the engine, and how much this process may
// still use: a photo too large for the process must be refused with a clear
// message before its pixels are decoded, not end in a failed allocation
// deep inside OpenCL (which aborts the process) after gigabytes were taken.
#pragma once

#include <cstdint>
#include <string>

struct PhotoMemoryPlan {
    int64_t width = 0;
    int64_t height = 0;
    // Downscale factor of the tiled prediction: each tile is 1024 k pixels
    // square on the host.
    int downscaleK = 1;
    // Bytes of the file's bitmap as decoded; 0 when nothing is decoded (a host
    // buffer, or a bitmap that is in memory already).
    uint64_t decodedBytes = 0;
    // The file's float bitmap (kept for the save's metadata) and the engine's
    // float copy are still to be made.
    bool fileCopiesPending = false;
    // The result goes to a file: its bitmap and the encoded bytes.
    bool savedToFile = false;
};

// Bytes still to be allocated for the photo: the per-photo buffers (mask,
// result, display image), the prediction and the tiled prediction's tile
// images, the full-resolution output, the save, and a fixed share for the
// networks' buffers and the worker threads.
uint64_t photoBytesNeeded(const PhotoMemoryPlan& plan);

// Bytes this process may still allocate: the room left under its address
// space and data limits (RLIMIT_AS, RLIMIT_DATA) and the memory the system
// has available (MemAvailable and free swap). UINT64_MAX when nothing limits.
uint64_t processMemoryAvailable();

// Why a photo of width x height cannot be taken, naming both amounts; empty
// when `needed` fits in `available`.
std::string photoMemoryProblem(int64_t width, int64_t height, uint64_t needed, uint64_t available);
