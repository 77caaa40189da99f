#include "product/soft_light.h"

void ClampToUnitRange(float* values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        values[i] = ClampToUnit(values[i]);
}
