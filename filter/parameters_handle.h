// The parameters handle: 20 bytes that the filter creates through the host's
// handle procedures and that the host keeps between runs. Native byte order
// (little-endian here).
//
//   offset  size  field                              default
//   0       4     strength (float)                   1.0
//   4       4     warmth (float)                     0.0
//   8       4     resolution choice (int32)          0
//   12      4     skin type (int32)                  2
//   16      1     layer option (0 or 1)              0
//   17      1     auto mask (0 or 1)                 0
//   18      1     show dialog on the next start      0
//   19      1     reserved                           0
#pragma once

#include "filter/Globals.h"

#include <cstdint>
#include <optional>

struct FilterParameters {
    float strength = 1.0f;
    float warmth = 0.0f;
    int32_t resolution = 0;
    int32_t skinType = 2;
    uint8_t layerOption = 0;
    uint8_t autoMask = 0;
    uint8_t showDialog = 0;
    uint8_t reserved = 0;
};

constexpr int32_t parametersHandleSize = 20;

// The handle's values; nothing when the record holds no handle or the host
// cannot give its 20 bytes.
std::optional<FilterParameters> readParametersHandle(const FilterRecord* record);

// False when there is no usable handle.
bool writeParametersHandle(const FilterRecord* record, const FilterParameters& values);
