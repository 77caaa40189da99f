#include "filter/CorvalleInstance.h"

void CorvalleInstance::startNewPhoto()
{
    engine->ClearImageData();
    engine->status = EngineStatus::Running;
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
