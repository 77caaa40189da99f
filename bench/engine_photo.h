// For the benchmarks that drive a real engine: the bundle's networks loaded
// and the synthetic photo handed in, as the hosts do before a run.
#pragma once

#include "AILayers/AILayers.h"
#include "bench/bench_support.h"
#include "product/PhotoCreator.h"

#include <cstdio>
#include <string>

namespace bench_support {

// False, with the reason on stderr after `program`'s name, when the networks
// do not load or the photo is refused. Why the networks failed comes from
// what loading raised (the engine's errorText stays empty then); what it
// raised on success (a missing face-size network changes the figures) is
// said once in a process, as a benchmark loads them for every run.
inline bool loadNetworksAndPhoto(PhotoCreator& engine, int width, int height, const char* program)
{
    engine.InitAILayers(ModelSystem::OpenCL);
    std::string failure, notices;
    if (!engine.loadNetworksTellingWhy(failure, notices)) {
        std::fprintf(stderr, "%s: %s\n", program, failure.c_str());
        return false;
    }
    static bool noticesSaid = false;
    if (!notices.empty() && !noticesSaid) {
        std::fprintf(stderr, "%s: %s\n", program, notices.c_str());
        noticesSaid = true;
    }
    float* photo = newSyntheticPhoto(width, height);
    if (!photo || !engine.LoadTexture(photo, width, height, 3)) {
        std::fprintf(stderr, "%s: the photo was refused: %s\n", program, engine.errorText.c_str());
        return false;
    }
    return true;
}

} // namespace bench_support
