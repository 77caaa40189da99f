/*
 * Maps op codes to layer classes through a fixed table that is searched in order, and gives a base
 * NNLayer to any op the table lacks. Each factory receives the op itself, so one class can serve
 * several codes, as the blur class does for two.
 */
#include "NNInference/layer_registry.h"

#include "NNInference/NNLayer_Blur.h"
#include "NNInference/NNLayer_Concatenate.h"
#include "NNInference/NNLayer_Dense.h"
#include "NNInference/NNLayer_NonLinear.h"
#include "NNInference/NNLayer_Reshape.h"
#include "NNInference/NNLayer_Tile.h"

namespace {

template <typename Layer>
std::unique_ptr<NNLayer> make(operationEnum op)
{
    return std::make_unique<Layer>(op);
}

struct Registration {
    operationEnum op;
    std::unique_ptr<NNLayer> (*create)(operationEnum);
};

const Registration registrations[] = {
    {op_IIRB, make<NNLayer_Blur>},
    {op_SBlu, make<NNLayer_Blur>},
    {op_conc, make<NNLayer_Concatenate>},
    {op_Tile, make<NNLayer_Tile>},
    {op_Resh, make<NNLayer_Reshape>},
    {op_Clip, make<NNLayer_NonLinear>},
    {op_dens, make<NNLayer_Dense>},
};

} // namespace

std::unique_ptr<NNLayer> createLayer(operationEnum op)
{
    // The search is linear, so if an op were listed twice the first entry would win.
    for (const Registration& registration : registrations)
        if (registration.op == op)
            return registration.create(op);
    return std::make_unique<NNLayer>(op);
}
