#include "filter/CorvalleInstance.h"

#include "filter/exported_api.h"

void CorvalleInstance::startNewPhoto()
{
    engine->ClearImageData();
    engine->status = EngineStatus::Running;
}

bool CorvalleInstance::loadCallerPhoto(std::unique_ptr<float[]> rgb, uint32_t width, uint32_t height)
{
    startNewPhoto();
    if (engine->LoadTexture(rgb.release(), int(width), int(height), 3))
        return true;
    engine->ClearImageData();
    printConsoleLine("Error loading the image from buffer");
    return false;
}

void CorvalleInstance::bindSettings(int32_t newResolution, float newStrength, float newWarmth)
{
    resolution = newResolution;
    strength = newStrength;
    warmth = newWarmth;
    engine->SetResolution(resolution);
    engine->SetAlpha(strength);
    engine->SetSecondAlpha(warmth);
}

void CorvalleInstance::bindLayerOption(bool newLayerOption)
{
    layerOption = newLayerOption;
    engine->SetMask(layerOption);
}
