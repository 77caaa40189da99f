#include "engine/BoundSettings.h"

#include "engine/PhotoEngine.h"

BoundSettings::BoundSettings(const PhotoEngine& engine)
    : alphaRef_(engine.alphaRef), secondAlphaRef_(engine.secondAlphaRef), resolutionRef_(engine.resolutionRef),
      maskRef_(engine.maskRef), autoMaskRef_(engine.autoMaskRef), alpha_(*alphaRef_),
      secondAlpha_(*secondAlphaRef_), resolution_(*resolutionRef_), mask_(*maskRef_), autoMask_(*autoMaskRef_)
{
}

void BoundSettings::restore() const
{
    *alphaRef_ = alpha_;
    *secondAlphaRef_ = secondAlpha_;
    *resolutionRef_ = resolution_;
    *maskRef_ = mask_;
    *autoMaskRef_ = autoMask_;
}
