// For the benchmarks that drive a real engine: the bundle's networks loaded
// and the synthetic photo handed in, as the hosts do before a run.
#pragma once

#include "AILayers/AILayers.h"
#include "bench/bench_support.h"
#include "product/PhotoCreator.h"

#include <cstdio>

namespace bench_support {

// False, with the reason on stderr after `program`'s name, when the networks
// do not load or the photo is refused.
inline bool loadNetworksAndPhoto(PhotoCreator& engine, int width, int height, const char* program)
{
    engine.InitAILayers(ModelSystem::OpenCL);
    if (!engine.LoadModelSystem(ModelSystem::OpenCL) || !engine.LoadModel(ModelSystem::OpenCL, false)) {
        std::fprintf(stderr, "%s: the networks did not load: %s\n", program, engine.errorText.c_str());
        return false;
    }
    float* photo = newSyntheticPhoto(width, height);
    if (!photo || !engine.LoadTexture(photo, width, height, 3)) {
        std::fprintf(stderr, "%s: the photo was refused: %s\n", program, engine.errorText.c_str());
        return false;
    }
    return true;
}

} // namespace bench_support
