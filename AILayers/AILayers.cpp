// AILayers: construction, settings, model loading, information and error
// texts. The predictions live in AILayers_predict.cpp and AILayers_tiles*.cpp.
#include "AILayers/AILayers.h"

const char* AILayersException::what() const noexcept
{
    return "AILayers exception: No multithreading allowed!!!";
}
