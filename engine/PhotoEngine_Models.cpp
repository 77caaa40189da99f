// PhotoEngine: the inference facades and model loading.
//
// Index of this file:
// [SECTION] Facades (not built yet)
// [SECTION] Model loading (not built yet)
// [SECTION] Release
#include "engine/PhotoEngine.h"

//-----------------------------------------------------------------------------
// [SECTION] Facades (not built yet)
//-----------------------------------------------------------------------------

// Not built yet: one `new AILayers(deviceIndex, name, system)` per model name.
void PhotoEngine::InitAILayers(ModelSystem /*system*/)
{
}

//-----------------------------------------------------------------------------
// [SECTION] Model loading (not built yet)
//-----------------------------------------------------------------------------

// Not built yet: initialise the facades and load the secondary models.
bool PhotoEngine::LoadModelSystem(ModelSystem /*system*/)
{
    return false;
}

// Not built yet: load the retouch model while one is pending.
bool PhotoEngine::LoadModel(ModelSystem /*system*/, bool /*reload*/)
{
    return false;
}

// Not built yet: the bundle resource of that name, type "cnn" or "pb".
std::vector<unsigned char> PhotoEngine::LoadResourceToVector(std::string /*name*/, ModelSystem /*system*/)
{
    return {};
}

// Not built yet: append to errorText, take the title, raise the toast.
void PhotoEngine::ErrorMessage(std::string /*title*/, std::string /*message*/)
{
}

void PhotoEngine::ClearHandles()
{
}

//-----------------------------------------------------------------------------
// [SECTION] Release
//-----------------------------------------------------------------------------

// The destructor's release of the networks. Not built yet: for each non-null
// facade, deallocateModel() (swallowing an exception), delete it, null the
// entry. AILayers is still an incomplete type here, and no facade is ever
// created until InitAILayers is built, so there is nothing to delete yet.
void PhotoEngine::releaseAILayers()
{
    std::vector<AILayers*>().swap(aiLayers);
}

// Not built yet: deallocateImage() of every facade (ClearImageData step).
void PhotoEngine::releasePredictionImages()
{
}
