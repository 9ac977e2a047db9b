#pragma once
// IEEE 754 half-precision conversion: round to nearest even, with subnormals,
// infinities and NaN kept.

#include <cstddef>
#include <cstdint>

namespace d3dximage {

uint16_t floatToHalf(float value);
float halfToFloat(uint16_t half);
void floatToHalfArray(uint16_t* out, const float* in, size_t count);
void halfToFloatArray(float* out, const uint16_t* in, size_t count);

}  // namespace d3dximage
