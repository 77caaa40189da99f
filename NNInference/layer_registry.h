// The one place that decides which layer class an op code makes.
#pragma once

#include "NNInference/NNLayer.h"

#include <memory>

// A new layer of the class registered for `op`; a plain NNLayer for every
// other code, known or not.
std::unique_ptr<NNLayer> createLayer(operationEnum op);
