/*
 * Reads and writes the filter's saved settings as one raw 20-byte copy between FilterParameters
 * and the handle's bytes, reached through HandleBytes. The static_asserts pin the struct's size
 * and field offsets, so a change to the struct that would shift the stored layout fails to
 * compile.
 */
#include "filter/parameters_handle.h"

#include "filter/host/host_kit.h"

#include <cstddef>
#include <cstring>

static_assert(sizeof(FilterParameters) == parametersHandleSize, "the handle's layout is fixed");
static_assert(offsetof(FilterParameters, warmth) == 4 && offsetof(FilterParameters, resolution) == 8 &&
                  offsetof(FilterParameters, skinType) == 12 && offsetof(FilterParameters, layerOption) == 16 &&
                  offsetof(FilterParameters, showDialog) == 18,
              "the handle's layout is fixed");

std::optional<FilterParameters> readParametersHandle(const FilterRecord* record)
{
    const HandleBytes bytes(record->handleProcs, record->parameters, parametersHandleSize);
    if (!bytes.data())
        return std::nullopt;
    FilterParameters values;
    // memcpy copies the bytes without assuming the handle's alignment or that its bytes are a
    // FilterParameters object.
    std::memcpy(&values, bytes.data(), sizeof(values));
    return values;
}

bool writeParametersHandle(const FilterRecord* record, const FilterParameters& values)
{
    const HandleBytes bytes(record->handleProcs, record->parameters, parametersHandleSize);
    if (!bytes.data())
        return false;
    std::memcpy(bytes.data(), &values, sizeof(values));
    return true;
}
